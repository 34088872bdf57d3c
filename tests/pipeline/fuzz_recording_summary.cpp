// Arbitrary bytes as a recording for `ostrel info`: the summary walks it to its end, with
// whole or ragged reads, and its block counts add up to the whole blocks of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "pipeline/recording_summary.h"
#include "reader_fakes.h"
#include "recording_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ostrel;
  std::optional<testing::RecordingFuzzInput> input = testing::RecordingFuzzInput::from(data, size);
  if (!input) {
    return 0;
  }
  const uint64_t wholeBlocks = input->recording.size() / kBlockSize;
  testing::RecordedTrace trace;
  const RecordingSummary s = summariseRecording(input->takeSource(), input->stopImages(), trace);
  const BlockTally& t = s.blocks;
  if (s.status == SummaryStatus::Complete &&
      t.video + t.audio + t.sectionMarks + t.unknown != wholeBlocks) {
    std::abort();  // every block is counted exactly once
  }
  return 0;
}
