// Arbitrary bytes as a recording, read to its end through readPicture. The first input byte
// chooses the stop images (the recorder's, or all zero so zero blocks become section marks),
// the read piece size, the start skip, and whether the input is repeated to 600 kB so
// that frames longer than the assembly buffer and its overflow are reached; the worker's
// section protocol is followed as the job does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pipeline/recording_reader.h"
#include "reader_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ostrel;
  if (size == 0) {
    return 0;
  }
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  constexpr size_t kTiledSize = 600000;
  if ((mode & 0x40) && bytes.size() > 1) {
    while (bytes.size() < kTiledSize) {
      bytes.insert(bytes.end(), data + 1, data + size);
    }
  }

  testing::FakeReaderContext context;
  testing::RecordedTrace trace;
  RecordingReader reader(context, trace);
  reader.setStopImages((mode & 1) ? StopImages{} : testing::recorderStopImages());
  auto source = std::make_unique<testing::MemorySource>(std::move(bytes));
  if (mode & 2) {
    source->maxPiece = kBlockSize + (mode >> 2 & 0x0F);  // ragged short reads
  }
  reader.attachSource(std::move(source));
  if (mode & 0x80) {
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
