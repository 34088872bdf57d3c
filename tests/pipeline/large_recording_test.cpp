// A recording beyond 4 GiB: offsets, block numbers and the progress percent are 64-bit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pipeline/recording_reader.h"
#include "reader_fakes.h"
#include "recording_builder.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

// The file is 5 GiB, mostly holes, with four real frames written at its very end. The reader must
// walk every zero block, and its offsets, block numbers and percent must all hold values above 32
// bits.
TEST(LargeRecording, SparseFileBeyond4GiBConvertsToItsEnd) {
  const testing::ScratchDir dir;
  const std::filesystem::path path = dir.path() / "large.bin";
  // 5 << 30 is 5368709120, beyond 32 bits.
  const uint64_t length = uint64_t{5} << 30;  // 5 GiB of holes, read as zero blocks

  testing::RecordingBuilder b;
  testing::FrameSpec f;
  for (uint8_t k = 0; k < 4; ++k) {
    f.type = k < 2 ? kIntraFrame : kInterFrame;
    f.counter = k;
    f.sequence = k;
    f.data = testing::framePayload(3000, k);
    b.frame(f);
  }
  b.flushVideo();
  const std::vector<uint8_t> tail = b.take();

  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate sets the full length with holes. pwrite puts the frames at the end, so the file ends
  // exactly at length.
  const bool written =
      ::ftruncate(fd, static_cast<off_t>(length)) == 0 &&
      ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(length - tail.size())) ==
          static_cast<ssize_t>(tail.size());
  ::close(fd);
  ASSERT_TRUE(written);

  testing::FakeReaderContext context;
  testing::RecordedTrace trace;
  RecordingReader reader(context, trace);
  reader.setStopImages(testing::recorderStopImages());
  ASSERT_TRUE(reader.openSource(path.string()));
  EXPECT_EQ(reader.sourceLength(), length);
  const testing::ReaderRun run = testing::runReader(reader, context);

  // Three pictures, then the end of the recording.
  EXPECT_EQ(run.results, "PPPE");
  const uint64_t blocks = length / kBlockSize;
  EXPECT_EQ(reader.blockNumber(), blocks);
  EXPECT_EQ(run.progress.front(), 99);  // the first picture lies in the last hundredth
  EXPECT_EQ(run.progress.back(), 100);
  EXPECT_EQ(trace.lines.back(), "Fpointer 100 BlockNum " + std::to_string(blocks) + " ");
  // The halfway line appears exactly once, with half the block count, so the percent reaches 50 at
  // the right block.
  EXPECT_EQ(trace.count("Fpointer 50 BlockNum " + std::to_string(blocks / 2) + " "), 1u);
}

}  // namespace
}  // namespace ostrel
