// Arbitrary bytes as a recording, read to its end through readPicture. The first input byte
// chooses the stop images (the recorder's, or all zero so zero blocks become section marks),
// the read piece size, the start skip, and whether the input is repeated to 600 kB so
// that frames longer than the assembly buffer and its overflow are reached; the worker's
// section protocol is followed as the job does.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pipeline/recording_reader.h"
#include "reader_fakes.h"
#include "recording_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ostrel;
  std::optional<testing::RecordingFuzzInput> input = testing::RecordingFuzzInput::from(data, size);
  if (!input) {
    return 0;
  }
  constexpr size_t kTiledSize = 600000;
  if ((input->mode & 0x40) && input->recording.size() > 1) {
    while (input->recording.size() < kTiledSize) {
      input->recording.insert(input->recording.end(), data + 1, data + size);
    }
  }

  testing::FakeReaderContext context;
  testing::RecordedTrace trace;
  RecordingReader reader(context, trace);
  reader.setStopImages(input->stopImages());
  reader.attachSource(input->takeSource());
  if (input->mode & 0x80) {
    reader.setStartSkip(0);
  }
  const testing::ReaderRun run = testing::runReader(reader, context);
  // Every call ends in a whole number of steps; the last is the end or an error.
  if (run.results.empty() || (run.results.back() != 'E' && run.results.back() != 'X')) {
    __builtin_trap();
  }
  for (const auto& picture : run.pictures) {
    if (picture.size() > kAssemblyCapacity) {
      __builtin_trap();
    }
  }
  return 0;
}
