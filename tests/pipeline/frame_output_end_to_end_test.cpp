// End to end: ostrel-mkrec makes a recording and the pictures a converter must show; the
// recording reader cuts the frames out, the decoder library is bound by file name from
// beside the program, and frame output turns every frame into a bottom-up bitmap. Every
// bitmap must equal the maker's picture byte for byte, or, with the stamp, the maker's
// picture with the stamp drawn over it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/dib_image.h"
#include "pipeline/decoder_binding.h"
#include "pipeline/frame_output.h"
#include "pipeline/reader_context.h"
#include "pipeline/recording_reader.h"
#include "pipeline/stop_images.h"
#include "pipeline/trace.h"
#include "support/file_bytes.h"
#include "support/project_data.h"
#include "support/quiet_run.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

using testing::FailOnMessage;
using testing::kDataFolder;
using testing::kMaskPath;
using testing::SilentTrace;

namespace fs = std::filesystem;

// The run around the reader and frame output, as the job wires them.
class TestRun final : public ReaderContext, public FrameOutputHost {
 public:
  // The run keeps only a reference to the output, so the FrameOutput must outlive it; restartStamp
  // writes through that reference into the same stamp producePicture draws.
  explicit TestRun(FrameOutput& output) : output_(output) {}

  // ReaderContext
  bool sectionPending() const override { return false; }
  void appendAudio(const uint8_t*, size_t) override {}
  void countBadFrame() override {}
  uint32_t picturesInFile() const override { return 1; }
  uint32_t audioReferencePosition() const override { return 48; }
  void setWavSampleRate(uint32_t rate) override { sampleRate = rate; }
  void clearSyncCountdown() override {}
  // When the reader meets an intra trailer it resets the output's clock from it, so the stamp
  // drawn next carries the recording's start time and date.
  void restartStamp(const PictureHeader& header) override { output_.stamp().restart(header); }

  // FrameOutputHost (setWavSampleRate is shared)
  void resetReaderCounts() override {
    // Dereferences reader, so the pointer must be set before frame output calls this; the test
    // sets it right after building the reader.
    reader->setStartSkip(0);
    reader->setRepeatCount(0);
  }
  void correctAudioSync() override { ++syncs; }

  // Filled in after construction, because the reader itself needs this run as its context when it
  // is built.
  RecordingReader* reader = nullptr;
  uint32_t sampleRate = 0;
  int syncs = 0;

 private:
  FrameOutput& output_;
};

using testing::readAll;

struct Scenario {
  const char* name;
  const char* options;  // for ostrel-mkrec
  unsigned width, height;
  bool addMark;
  const char* fileName;  // of the first output file
};

class FrameOutputEndToEnd : public ::testing::TestWithParam<Scenario> {};

TEST_P(FrameOutputEndToEnd, BitmapsMatchTheEncodersReconstruction) {
  const Scenario& s = GetParam();
  const testing::ScratchDir scratch;
  const fs::path& folder = scratch.path();
  const std::string recording = (folder / "r.bin").string();
  const std::string recon = (folder / "r.raw").string();
  ASSERT_NO_FATAL_FAILURE(testing::makeRecordingAndPictures(recording, s.options, recon));
  const std::vector<uint8_t> expected = readAll(recon);
  // One picture of the maker's file, three bytes a pixel; for 176 x 144 that is 76032 bytes, and
  // the file must hold a whole number of them.
  const size_t pictureBytes = size_t{s.width} * s.height * 3;
  ASSERT_GT(expected.size(), 0u);
  ASSERT_EQ(expected.size() % pictureBytes, 0u);

  DecoderBinding binding;
  ASSERT_EQ(binding.bind(OSTREL_DECODER_FILE), BindResult::Bound);
  DibImage mask;
  ASSERT_EQ(mask.load(kMaskPath), kImageOk);
  FrameOutput output;
  ASSERT_TRUE(output.setMask(mask));
  // The same glyphs draw the stamp on the expected picture, independently of frame output.
  StampGlyphs glyphs = *StampGlyphs::fromMask(mask);
  output.startRun();

  TestRun run(output);
  SilentTrace trace;
  RecordingReader reader(run, trace);
  run.reader = &reader;
  StopImages stopImages;
  FailOnMessage notifier;
  ASSERT_TRUE(loadStopImages(kDataFolder, stopImages, notifier));
  reader.setStopImages(stopImages);
  ASSERT_TRUE(reader.openSource(recording));

  std::string resultPath = (folder / "video.avi").string();
  bool firstFile = true;
  size_t shown = 0;
  std::vector<uint8_t> withStamp;
  // The last produced picture; a RepeatPicture result is checked against it without producing
  // anything new.
  const Bitmap24* current = nullptr;
  int32_t progress = 0;
  for (;;) {
    const ReadResult result = reader.readPicture(progress);
    if (result == ReadResult::EndOfRecording) {
      break;
    }
    ASSERT_NE(result, ReadResult::ReadError);
    ASSERT_NE(result, ReadResult::NewSection);
    if (result == ReadResult::PictureReady) {
      // The stamp is copied before producing, and the expected picture is drawn with this copy.
      const StampTime stampBefore = output.stamp();
      const CutFrame frame = cutFrameOf(reader);
      current = &output.producePicture(
          {binding.entryPoints(), frame, firstFile, s.addMark, resultPath, run});
      // By the first picture the reader has already restarted the stamp from the trailer:
      // --start-time 23:59:58 and --date 31.12.26 give 23, 59, 58 and 31, 12, 26.
      if (firstFile) {
        EXPECT_EQ(stampBefore.hours, 23);
        EXPECT_EQ(stampBefore.minutes, 59);
        EXPECT_EQ(stampBefore.seconds, 58);
        EXPECT_EQ(stampBefore.extra, (std::array<uint8_t, 3>{31, 12, 26}));
      }
      firstFile = false;
      // The next picture of the maker's file. A repeat skips this step, so it must equal the
      // previous picture with the previous stamp.
      withStamp.assign(expected.begin() + static_cast<ptrdiff_t>(shown * pictureBytes),
                       expected.begin() + static_cast<ptrdiff_t>((shown + 1) * pictureBytes));
      if (s.addMark) {
        drawStamp(withStamp.data(), s.width, s.height, stampBefore, glyphs);
      }
    } else if (result != ReadResult::RepeatPicture) {
      continue;  // NoPicture
    }
    ASSERT_NE(current, nullptr);
    // Each shown picture, repeats included, uses one picture of the maker's file, so the count
    // must stay below the number of pictures it holds.
    ASSERT_LT(shown, expected.size() / pictureBytes);
    ASSERT_EQ(current->width, int32_t(s.width));
    ASSERT_EQ(current->height, int32_t(s.height));
    EXPECT_EQ(current->pixels, withStamp) << "picture " << shown;
    // The clock advances once per shown picture, repeats included.
    output.advanceStampTime();
    ++shown;
  }
  EXPECT_EQ(shown, expected.size() / pictureBytes);
  // The name is set when the first file begins. A colour picture of 144 rows is named 152, eight
  // rows more than are shown.
  EXPECT_EQ(fs::path(resultPath).filename().string(), s.fileName);
  // Frame output must have asked for at least one audio sync correction during the run.
  EXPECT_GT(run.syncs, 0);
  binding.release();
}

// Each scenario's width and height must match its --size option; the name also becomes the test's
// name.
INSTANTIATE_TEST_SUITE_P(
    Recordings, FrameOutputEndToEnd,
    ::testing::Values(
        Scenario{"colour",
                 "--size 176x144 --frames 40 --intra-every 10 --start-time 23:59:58 "
                 "--date 31.12.26",
                 176, 144, false, "video_C_176x152_N1.avi"},
        Scenario{"colour_stamp",
                 "--size 176x144 --frames 40 --intra-every 10 --start-time 23:59:58 "
                 "--date 31.12.26 --drop-frames 13",
                 176, 144, true, "video_C_176x152_N1.avi"},
        Scenario{"bw_stamp", "--bw --size 160x96 --frames 30 --start-time 23:59:58 --date 31.12.26",
                 160, 96, true, "video_BW_160x96_N1.avi"},
        Scenario{"bw_narrow_stamp",
                 "--bw --size 64x16 --frames 30 --start-time 23:59:58 --date 31.12.26 "
                 "--pattern detail",
                 64, 16, true, "video_BW_64x16_N1.avi"}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ostrel
