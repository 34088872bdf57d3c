// The recording summary of `ostrel info`: block kinds and failed checks, and per section
// the pictures, repeats, gaps, bad frames and stamps the conversion would meet.
#include "pipeline/recording_summary.h"

#include <gtest/gtest.h>

#include "reader_fakes.h"
#include "recording_builder.h"
#include "support/file_bytes.h"
#include "support/quiet_run.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

using testing::SilentTrace;

using testing::FrameSpec;
using testing::RecordingBuilder;

FrameSpec frame(uint8_t type, uint8_t counter, uint32_t sequence, bool rightCheck = true) {
  FrameSpec f;
  f.type = type;
  f.counter = counter;
  f.sequence = sequence;
  f.data = testing::framePayload(type == kIntraFrame ? 700 : 600, sequence * 7 + counter);
  f.rightCheck = rightCheck;
  return f;
}

// What a section counts of the frames it meets.
struct FrameCounts {
  uint64_t frames;
  uint64_t intraFrames;
  uint64_t repeats;
  uint64_t counterGaps;
  uint64_t badFrames;
};

void expectFrameCounts(const SectionSummary& section, const FrameCounts& expected) {
  EXPECT_EQ(section.frames, expected.frames);
  EXPECT_EQ(section.intraFrames, expected.intraFrames);
  EXPECT_EQ(section.repeats, expected.repeats);
  EXPECT_EQ(section.counterGaps, expected.counterGaps);
  EXPECT_EQ(section.badFrames, expected.badFrames);
}

TEST(RecordingSummary, CountsBlocksAndSectionsAsTheConversionMeetsThem) {
  RecordingBuilder b;
  // Section 1: the first intra frame is passed over; counters 5, 6, 9 leave a gap of two.
  b.frame(frame(kIntraFrame, 4, 10)).audio().zeroBlock();
  b.nextVideoBlockAs(kVideoMarker, 0x00);  // one video block with a wrong check byte
  b.frame(frame(kIntraFrame, 5, 11)).frame(frame(kInterFrame, 6, 12)).unknownBlock();
  b.frame(frame(kInterFrame, 9, 13)).audio().flushVideo().sectionMark();
  // Section 2: a bad frame is repeated until the next intra frame.
  b.frame(frame(kIntraFrame, 6, 12)).frame(frame(kInterFrame, 7, 13));
  b.frame(frame(kInterFrame, 8, 14, false)).frame(frame(kInterFrame, 9, 15));
  b.frame(frame(kIntraFrame, 10, 16)).frame(frame(kInterFrame, 11, 17)).flushVideo();
  std::vector<uint8_t> bytes = b.take();
  const size_t blocks = bytes.size() / kBlockSize;
  bytes.resize(bytes.size() + 100, 0x81);  // a trailing part shorter than a block

  testing::ScratchDir dir;
  const std::string path = (dir.path() / "rec.bin").string();
  testing::writeAll(path, bytes);
  SilentTrace trace;
  const RecordingSummary s = summariseRecording(path, testing::recorderStopImages(), trace);

  ASSERT_EQ(s.status, SummaryStatus::Complete);
  EXPECT_EQ(s.sourceLength, bytes.size());
  const BlockTally& t = s.blocks;
  EXPECT_EQ(t.audio, 3u);
  EXPECT_EQ(t.zero, 1u);
  EXPECT_EQ(t.unknown, 1u);
  EXPECT_EQ(t.sectionMarks, 1u);
  EXPECT_EQ(t.videoBadCheck, 1u);
  EXPECT_EQ(t.video + t.audio + t.sectionMarks + t.unknown, blocks);
  EXPECT_EQ(t.trailingBytes, 100u);

  ASSERT_EQ(s.sections.size(), 2u);
  const SectionSummary& one = s.sections[0];
  EXPECT_EQ(one.width, 640u);
  EXPECT_EQ(one.height, 480u);
  EXPECT_EQ(one.colourMode, 2);
  EXPECT_EQ(one.audioRate, 15500u);
  expectFrameCounts(
      one, {.frames = 3, .intraFrames = 1, .repeats = 2, .counterGaps = 1, .badFrames = 0});
  EXPECT_EQ(one.firstStamp.text(), "12:34:56.00");
  EXPECT_EQ(one.lastStamp.text(), "12:34:56.04");
  EXPECT_DOUBLE_EQ(one.durationSeconds(), 0.2);

  const SectionSummary& two = s.sections[1];
  expectFrameCounts(
      two, {.frames = 4, .intraFrames = 2, .repeats = 2, .counterGaps = 0, .badFrames = 1});
  EXPECT_EQ(two.firstStamp.text(), "12:34:56.00");
  EXPECT_EQ(two.lastStamp.text(), "12:34:56.01");  // the intra frame restarted the stamp
}

RecordingSummary summariseBytes(std::vector<uint8_t> bytes) {
  SilentTrace trace;
  return summariseRecording(std::make_unique<testing::MemorySource>(std::move(bytes)),
                            testing::recorderStopImages(), trace);
}

// Each summary section is one output file of the conversion, begun and finished where the
// worker begins and finishes it, with the sound's rate its temporary WAV file keeps.
TEST(RecordingSummary, SectionsAreTheOutputFilesTheWorkerWrites) {
  // A section whose first intra frame fails its check still begins an output file: the
  // worker decodes that frame as the file's first picture, and the difference frames after
  // it repeat it.
  {
    RecordingBuilder b;
    b.frame(frame(kIntraFrame, 0, 0)).frame(frame(kIntraFrame, 1, 1));
    b.frame(frame(kInterFrame, 2, 2)).frame(frame(kIntraFrame, 3, 3)).flushVideo().sectionMark();
    b.frame(frame(kIntraFrame, 4, 4, false)).frame(frame(kInterFrame, 5, 5));
    b.frame(frame(kInterFrame, 6, 6)).flushVideo();
    const RecordingSummary s = summariseBytes(b.take());
    ASSERT_EQ(s.sections.size(), 2u);
    EXPECT_EQ(s.sections[0].fileSuffix, "_C_640x480_N1.avi");
    EXPECT_EQ(s.sections[0].pictures(), 3u);
    EXPECT_EQ(s.sections[1].fileSuffix, "_C_640x480_N2.avi");
    EXPECT_EQ(s.sections[1].frames, 1u);
    EXPECT_EQ(s.sections[1].repeats, 2u);
    EXPECT_EQ(s.sections[1].counterGaps, 0u);
    EXPECT_EQ(s.sections[1].badFrames, 1u);
  }
  // A rate code that names no rate keeps the rate of the file before (the WAV header's).
  {
    FrameSpec slow = frame(kIntraFrame, 1, 1);
    slow.audioRateCode = 1;  // 7500
    FrameSpec unnamed = frame(kIntraFrame, 3, 3);
    unnamed.audioRateCode = 0xFF;
    unnamed.widthCode = 39;  // 320: the second file takes its own size
    RecordingBuilder b;
    b.frame(frame(kIntraFrame, 0, 0)).frame(slow).frame(frame(kInterFrame, 2, 2));
    b.flushVideo().sectionMark().frame(unnamed).frame(frame(kInterFrame, 4, 4)).flushVideo();
    const RecordingSummary s = summariseBytes(b.take());
    ASSERT_EQ(s.sections.size(), 2u);
    EXPECT_EQ(s.sections[0].audioRate, 7500u);
    EXPECT_EQ(s.sections[1].audioRate, 7500u);
    EXPECT_EQ(s.sections[1].fileSuffix, "_C_320x480_N2.avi");
    EXPECT_EQ(s.sections[1].pictureHeight, 472u);
  }
}

TEST(RecordingSummary, StampTextRollsOverAtMidnight) {
  StampTime clock;
  clock.hours = 23;
  clock.minutes = 59;
  clock.seconds = 59;
  clock.fraction = 24;
  clock.advance();
  EXPECT_EQ(clock.text(), "00:00:00.00");
}

TEST(RecordingSummary, MissingSourceIsReported) {
  SilentTrace trace;
  EXPECT_EQ(summariseRecording("/nonexistent/rec.bin", StopImages{}, trace).status,
            SummaryStatus::SourceNotOpened);
}

}  // namespace
}  // namespace ostrel
