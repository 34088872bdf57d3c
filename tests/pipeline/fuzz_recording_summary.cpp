// Arbitrary bytes as a recording for `ostrel info`: the summary walks it to its end, with
// whole or ragged reads, and its block counts add up to the whole blocks of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pipeline/recording_summary.h"
#include "reader_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ostrel;
  if (size == 0) {
    return 0;
  }
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  const uint64_t wholeBlocks = bytes.size() / kBlockSize;
  auto source = std::make_unique<testing::MemorySource>(std::move(bytes));
  if (mode & 2) {
    source->maxPiece = kBlockSize + (mode >> 2 & 0x0F);  // ragged short reads
  }
  testing::RecordedTrace trace;
  const RecordingSummary s = summariseRecording(
      std::move(source), (mode & 1) ? StopImages{} : testing::recorderStopImages(), trace);
  const BlockTally& t = s.blocks;
  if (s.status == SummaryStatus::Complete &&
      t.video + t.audio + t.sectionMarks + t.unknown != wholeBlocks) {
    std::abort();  // every block is counted exactly once
  }
  return 0;
}
