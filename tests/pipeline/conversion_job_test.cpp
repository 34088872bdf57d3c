// The worker's run from the front end's side: which messages appear in which order for each
// way a run can end, which files it leaves, and that temporary files never outlive it.
#include "pipeline/conversion_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "../media/avi_test_support.h"
#include "../media/file_fault_plan.h"
#include "media/integrity_mark.h"
#include "media/work_file.h"
#include "mkrec/encoder_frame_coder.h"
#include "mkrec/maker.h"
#include "pipeline/recording_format.h"
#include "pipeline/recording_reader.h"
#include "pipeline/recording_source.h"
#include "recording_builder.h"
#include "support/file_bytes.h"
#include "support/quiet_run.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

using testing::SilentTrace;

namespace fs = std::filesystem;
using test::FailNth;
using testing::ScratchDir;

// Codes pictures with the wavelet encoder, made for the first picture's size.
class LazyEncoder final : public mkrec::FrameCoder {
 public:
  bool code(const mkrec::Picture& p, bool intra, int extra, mkrec::CodedFrame& out) override {
    if (!coder_) {
      std::string error;
      coder_ = mkrec::makeEncoderFrameCoder(p.width, p.height, colour_, deadZone_, error);
      if (!coder_) {
        return false;
      }
    }
    return coder_->code(p, intra, extra, out);
  }
  void reconstructionBgr(std::vector<uint8_t>& out) override { coder_->reconstructionBgr(out); }
  bool colour_ = true;
  int deadZone_ = 0;

 private:
  std::unique_ptr<mkrec::FrameCoder> coder_;
};

using testing::readAll;
using testing::writeAll;

// A small recording: 64 x 48 colour, a tone, intra frames every 10 pictures.
mkrec::MakerOptions smallRecording(const fs::path& path) {
  mkrec::MakerOptions o;
  o.output = path.string();
  o.width = 64;
  o.height = 48;
  o.frames = 30;
  o.intraEvery = 10;
  o.toneHz = 440.0;
  o.quality = 60;
  return o;
}

void make(const mkrec::MakerOptions& o) {
  LazyEncoder coder;
  coder.colour_ = o.colour;
  coder.deadZone_ = mkrec::deadZoneForQuality(o.quality);
  mkrec::MakeSummary summary;
  std::string error;
  ASSERT_TRUE(mkrec::makeRecording(o, coder, summary, error)) << error;
}

// The small recording with 40 pictures in two sections, one section mark between them.
void makeTwoSections(const fs::path& path) {
  mkrec::MakerOptions o = smallRecording(path);
  o.frames = 40;
  o.sections = 2;
  make(o);
}

// Block indices of the section marks (marker 0xAE with a right CRC-8).
std::vector<size_t> sectionMarks(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> marks;
  for (size_t b = 0; (b + 1) * kBlockSize <= bytes.size(); ++b) {
    const uint8_t* block = bytes.data() + b * kBlockSize;
    if (block[0] == kSectionMarker && crc8(block, kCheckByteOffset) == block[kCheckByteOffset]) {
      marks.push_back(b);
    }
  }
  return marks;
}

// Whether a temporary file of this process for `place` (folder and label) exists.
bool temporaryFileExists(const fs::path& place) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(place.parent_path(), ec)) {
    const auto parts = parseTemporaryFileName(e.path().filename().string());
    if (parts && parts->label == place.filename().string() &&
        parts->process == static_cast<uint64_t>(::getpid())) {
      return true;
    }
  }
  return false;
}

// Whether `folder` holds any temporary file of ours.
bool anyTemporaryFile(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (parseTemporaryFileName(e.path().filename().string())) {
      return true;
    }
  }
  return false;
}

class ScriptedChooser final : public CompressorChooser {
 public:
  bool cancel = false;
  bool choose(CompressOptions& options, const Bitmap24& /*firstPicture*/) override {
    options.handler = kHandlerUncompressed;
    return !cancel;
  }
};

// Records what the worker shows; can press Cancel after a number of pictures.
class ScriptedUi final : public ConversionUi {
 public:
  std::vector<std::string> messages;  // "box:" or "app:" followed by the text
  std::vector<std::string> events;    // everything, in order
  ScriptedChooser chooser;
  uint64_t cancelAfterPictures = 0;  // 0: never
  bool abandonWithCancel = false;    // insist at once: the file being finished is given up
  bool overwriteAnswer = true;
  std::vector<std::string> overwriteQuestions;
  CancelFlags flags;
  bool tempWavSeenDuringRun = false;
  std::string tempWavPath;

  MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                           MessageButtons /*buttons*/) override {
    messages.push_back("box:" + text);
    events.push_back("box:" + text + "|" + caption + (owned ? "|owned" : "|free"));
    return MessageAnswer::Ok;
  }
  MessageAnswer applicationMessage(const std::string& text, MessageButtons /*buttons*/) override {
    messages.push_back("app:" + text);
    events.push_back("app:" + text);
    return MessageAnswer::Ok;
  }
  void setProgress(int percent) override { lastPercent = percent; }
  void setBadFrameText(const std::string& /*text*/) override {}
  void showProgress(bool visible) override { events.push_back(visible ? "show" : "hide"); }
  void enableOwner(bool enabled) override { events.push_back(enabled ? "enable" : "disable"); }
  CancelFlags& cancelFlags() override { return flags; }
  CompressorChooser& compressorChooser() override { return chooser; }
  void setPicturesWritten(uint64_t count) override {
    tempWavSeenDuringRun = tempWavSeenDuringRun || temporaryFileExists(tempWavPath);
    if (cancelAfterPictures != 0 && count == cancelAfterPictures) {
      flags.requestCancel();
      flags.abandonFile = abandonWithCancel;
    }
  }
  bool confirmOverwrite(const std::string& path) override {
    overwriteQuestions.push_back(path);
    return overwriteAnswer;
  }
  int lastPercent = -1;
};

class ConversionJobTest : public ::testing::Test {
 protected:
  ConversionJob jobFor(const fs::path& source) {
    ConversionJob job;
    job.sourcePath = source.string();
    job.resultPath = (dir.path() / "out" / "clip.avi").string();
    job.tempWavPath = (dir.path() / "out" / "~avi.wav").string();
    job.startFolder = std::string(OSTREL_BIN_DIR) + "/";
    job.compressOptions = CompressOptions{kHandlerUncompressed, 0, 0, 0};
    fs::remove_all(dir.path() / "out");
    fs::create_directories(dir.path() / "out");
    ui.tempWavPath = job.tempWavPath;
    return job;
  }
  ConversionReport run(ConversionJob& job) {
    SilentTrace trace;
    ConversionReport report = runConversion(pipeline, job, ui, trace);
    EXPECT_FALSE(temporaryFileExists(job.tempWavPath)) << "temporary WAV file left behind";
    EXPECT_FALSE(pipeline.held());
    // Nothing in the result folder but the files the run reports.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path() / "out")) {
      ++entries;
    }
    EXPECT_EQ(entries, report.files.size()) << "a spool or other temporary file survived";
    return report;
  }

  ScratchDir dir;
  ScriptedUi ui;
  ConversionPipeline pipeline;
};

TEST_F(ConversionJobTest, WholeRecordingEndsWithSuccessAndOneMarkedFile) {
  make(smallRecording(dir.path() / "rec.bin"));
  ConversionJob job = jobFor(dir.path() / "rec.bin");
  const ConversionReport report = run(job);
  EXPECT_EQ(report.outcome, ConversionOutcome::Success);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"box:File successfully created"});
  EXPECT_EQ(ui.events,
            (std::vector<std::string>{"disable", "show", "box:File successfully created||owned",
                                      "hide", "enable"}));
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0], (dir.path() / "out" / "clip_C_64x56_N1.avi").string());
  EXPECT_EQ(job.resultPath, report.files[0]);
  EXPECT_EQ(readIntegrityMark(report.files[0]).verdict, MarkVerdict::kIntact);
  EXPECT_GT(ui.lastPercent, 90);
  EXPECT_TRUE(ui.tempWavSeenDuringRun);
  const test::ReadBack back = test::readBack(report.files[0], false);
  EXPECT_EQ(static_cast<uint64_t>(back.decodedFrames), report.picturesWritten);
  EXPECT_TRUE(back.hasAudio);
}

// Runs that end without any output file, or before the conversion loop.
TEST_F(ConversionJobTest, RunsWithoutOutputShowTheirMessagesOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    ConversionOutcome outcome;
  };
  const fs::path empty = dir.path() / "empty.bin";
  writeAll(empty, {});
  // One intra frame, then inter frames: the stream never starts.
  testing::RecordingBuilder oneIntra;
  oneIntra.frame({.type = kIntraFrame, .counter = 0, .data = std::vector<uint8_t>(40, 0x11)});
  for (uint8_t n = 1; n < 6; ++n) {
    oneIntra.frame({.type = kInterFrame, .counter = n, .data = std::vector<uint8_t>(20, 0x22)});
    oneIntra.audio();
  }
  oneIntra.flushVideo();
  writeAll(dir.path() / "one_intra.bin", oneIntra.take());
  const std::string missing = (dir.path() / "missing.bin").string();

  const Case cases[] = {
      {"empty.bin",
       {"box:Error open resource file", "box:There are no video data in source file"},
       ConversionOutcome::ReadError},
      {"one_intra.bin", {"box:There are no video data in source file"}, ConversionOutcome::NoVideo},
      {"missing.bin", {"app:Error open file" + missing}, ConversionOutcome::PreparationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    ui.events.clear();
    ConversionJob job = jobFor(dir.path() / c.name);
    const ConversionReport report = run(job);
    EXPECT_EQ(report.outcome, c.outcome);
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_TRUE(report.files.empty());
    // The owner window was never disabled.
    EXPECT_EQ(std::count(ui.events.begin(), ui.events.end(), "disable"), 0);
  }
}

TEST_F(ConversionJobTest, PreparationFailuresShowOneMessage) {
  make(smallRecording(dir.path() / "rec.bin"));
  {
    ConversionJob job = jobFor(dir.path() / "rec.bin");
    job.decoderLibrary = "libno_such_decoder.so";
    EXPECT_EQ(run(job).outcome, ConversionOutcome::PreparationFailed);
    EXPECT_EQ(ui.events, std::vector<std::string>{"box:Error open library|Error|free"});
  }
  {
    ui.events.clear();
    ConversionJob job = jobFor(dir.path() / "rec.bin");
    job.startFolder = (dir.path() / "nowhere").string() + "/";
    EXPECT_EQ(run(job).outcome, ConversionOutcome::PreparationFailed);
    EXPECT_EQ(ui.events, std::vector<std::string>{"app:Error open system file " + job.startFolder});
  }
}

TEST_F(ConversionJobTest, CancelledCompressorChoiceLeavesAnEmptyMarkedFile) {
  make(smallRecording(dir.path() / "rec.bin"));
  ConversionJob job = jobFor(dir.path() / "rec.bin");
  ui.chooser.cancel = true;
  const ConversionReport report = run(job);
  EXPECT_EQ(report.outcome, ConversionOutcome::Cancelled);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"box:Break by user"});
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.picturesWritten, 0u);
  const test::ReadBack back = test::readBack(report.files[0], false);
  EXPECT_EQ(back.decodedFrames, 0);
  EXPECT_FALSE(back.hasAudio);
  EXPECT_EQ(readIntegrityMark(report.files[0]).verdict, MarkVerdict::kIntact);
}

// Cancel during the run finishes the file being written, with its audio; a user who insists
// at once has that file given up instead.
TEST_F(ConversionJobTest, CancelDuringTheRunFinishesTheFileUnlessTheUserInsists) {
  mkrec::MakerOptions o = smallRecording(dir.path() / "rec.bin");
  o.frames = 120;
  make(o);
  for (const bool insist : {false, true}) {
    SCOPED_TRACE(insist ? "insisting" : "cancel once");
    ui.messages.clear();
    ConversionJob job = jobFor(dir.path() / "rec.bin");
    ui.cancelAfterPictures = 70;
    ui.abandonWithCancel = insist;
    const ConversionReport report = run(job);  // checks that nothing else is left
    EXPECT_EQ(report.outcome, ConversionOutcome::Cancelled);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"box:Break by user"});
    if (insist) {
      EXPECT_TRUE(report.files.empty());
      continue;
    }
    // Seen at the next progress update: at most one more picture.
    EXPECT_GE(report.picturesWritten, 70u);
    EXPECT_LE(report.picturesWritten, 71u);
    ASSERT_EQ(report.files.size(), 1u);
    const test::ReadBack back = test::readBack(report.files[0], false);
    EXPECT_EQ(static_cast<uint64_t>(back.decodedFrames), report.picturesWritten);
    EXPECT_TRUE(back.hasAudio);
    EXPECT_EQ(readIntegrityMark(report.files[0]).verdict, MarkVerdict::kIntact);
  }
}

// The recording file, pressing Cancel once the reader asks for bytes at or beyond
// `cancelAt`: the cancel lands inside the reader's work, while it fetches its next piece.
class CancellingSource final : public RecordingSource {
 public:
  CancellingSource(std::unique_ptr<RecordingSource> file, uint64_t cancelAt, CancelFlags& flags,
                   int& presses)
      : file_(std::move(file)), cancelAt_(cancelAt), flags_(flags), presses_(presses) {}
  uint64_t length() const override { return file_->length(); }
  int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    if (offset >= cancelAt_ && presses_ == 0) {
      flags_.requestCancel();
      ++presses_;
    }
    return file_->readAt(offset, buffer, size);
  }

 private:
  std::unique_ptr<RecordingSource> file_;
  uint64_t cancelAt_;
  CancelFlags& flags_;
  int& presses_;
};

// Blocks the reader passes over (an unknown marker), to place what follows them.
void insertUnknownBlocks(std::vector<uint8_t>& bytes, size_t beforeBlock, size_t count) {
  std::vector<uint8_t> blocks(count * kBlockSize, 0);
  for (size_t b = 0; b < count; ++b) {
    blocks[b * kBlockSize] = 0x42;
  }
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(beforeBlock * kBlockSize),
               blocks.begin(), blocks.end());
}

TEST_F(ConversionJobTest, CancelThatReachesTheReaderFirstEndsBreakByUser) {
  // The reader fetches the recording in pieces of kReadAheadSize; the cancel comes with the
  // fetch of the second piece, in the middle of a picture's read or right after a section
  // mark, where the reader alone sees it.
  const size_t blocksPerPiece = kReadAheadSize / kBlockSize;
  mkrec::MakerOptions pictures = smallRecording(dir.path() / "pictures.bin");
  pictures.frames = 120;
  pictures.unknownBlocks = static_cast<unsigned>(blocksPerPiece);  // two pieces and more
  make(pictures);
  makeTwoSections(dir.path() / "sections.bin");
  {
    // The section mark becomes the last block of the first piece.
    std::vector<uint8_t> bytes = readAll(dir.path() / "sections.bin");
    const std::vector<size_t> marks = sectionMarks(bytes);
    ASSERT_EQ(marks.size(), 1u);
    ASSERT_LT(marks[0], blocksPerPiece - 1);
    insertUnknownBlocks(bytes, marks[0], blocksPerPiece - 1 - marks[0]);
    ASSERT_EQ(sectionMarks(bytes), std::vector<size_t>{blocksPerPiece - 1});
    writeAll(dir.path() / "sections.bin", bytes);
  }

  struct Case {
    const char* recording;
    uint64_t pictures;  // in the whole recording
  };
  for (const Case& c : {Case{"pictures.bin", 120}, Case{"sections.bin", 40}}) {
    SCOPED_TRACE(c.recording);
    ui.messages.clear();
    ui.flags.cancelRequested = false;
    int presses = 0;
    ConversionJob job = jobFor(dir.path() / c.recording);
    job.openSource = [&](const std::string& path) -> std::unique_ptr<RecordingSource> {
      return std::make_unique<CancellingSource>(openRecordingFile(path), kReadAheadSize, ui.flags,
                                                presses);
    };
    const ConversionReport report = run(job);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(report.outcome, ConversionOutcome::Cancelled);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"box:Break by user"});
    ASSERT_EQ(report.files.size(), 1u);  // the one begun before the cancel, finished
    EXPECT_GT(report.picturesWritten, 0u);
    EXPECT_LT(report.picturesWritten, c.pictures);
    const test::ReadBack back = test::readBack(report.files.back(), false);
    EXPECT_EQ(static_cast<uint64_t>(back.decodedFrames), report.picturesWritten);
    EXPECT_TRUE(back.hasAudio);
    EXPECT_EQ(readIntegrityMark(report.files.back()).verdict, MarkVerdict::kIntact);
  }
}

// The recording file, failing with an exception once the reader asks for bytes at or beyond
// `throwAt`, as an allocation or a filesystem call of the run could.
class ThrowingSource final : public RecordingSource {
 public:
  ThrowingSource(std::unique_ptr<RecordingSource> file, uint64_t throwAt,
                 std::function<void()> fail)
      : file_(std::move(file)), throwAt_(throwAt), fail_(std::move(fail)) {}
  uint64_t length() const override { return file_->length(); }
  int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    if (offset >= throwAt_) {
      fail_();
    }
    return file_->readAt(offset, buffer, size);
  }

 private:
  std::unique_ptr<RecordingSource> file_;
  uint64_t throwAt_;
  std::function<void()> fail_;
};

// An exception in the middle of the second file ends the run as a failed write does: the
// first file stays finished and marked, the second is removed with every temporary file,
// and the user reads " System error " with the file and the reason.
TEST_F(ConversionJobTest, ExceptionInTheRunEndsItLikeAFailedWrite) {
  // Three sections; the first mark is the last block of the reader's first piece, and the
  // second lies beyond its third piece, so the third piece is fetched while the second file
  // is open with pictures in it.
  const size_t blocksPerPiece = kReadAheadSize / kBlockSize;
  mkrec::MakerOptions o = smallRecording(dir.path() / "rec.bin");
  o.frames = 60;
  o.sections = 3;
  make(o);
  {
    std::vector<uint8_t> bytes = readAll(dir.path() / "rec.bin");
    std::vector<size_t> marks = sectionMarks(bytes);
    ASSERT_EQ(marks.size(), 2u);
    insertUnknownBlocks(bytes, marks[1], 2 * blocksPerPiece);
    ASSERT_LT(marks[0], blocksPerPiece - 1);
    insertUnknownBlocks(bytes, marks[0], blocksPerPiece - 1 - marks[0]);
    marks = sectionMarks(bytes);
    ASSERT_EQ(marks[0], blocksPerPiece - 1);
    ASSERT_GT(marks[1], 2 * blocksPerPiece);
    writeAll(dir.path() / "rec.bin", bytes);
  }
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string reason;
  };
  const fs::path missing = dir.path() / "missing";
  const fs::filesystem_error fsError("cannot look", missing,
                                     std::make_error_code(std::errc::no_such_file_or_directory));
  const Case cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, "out of memory"},
      {"filesystem", [&] { throw fsError; }, fsError.what()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    ui.events.clear();
    ConversionJob job = jobFor(dir.path() / "rec.bin");
    job.openSource = [&](const std::string& path) -> std::unique_ptr<RecordingSource> {
      return std::make_unique<ThrowingSource>(openRecordingFile(path), 2 * kReadAheadSize, c.fail);
    };
    const ConversionReport report = run(job);
    const fs::path second = dir.path() / "out" / "clip_C_64x56_N2.avi";
    EXPECT_EQ(report.outcome, ConversionOutcome::OutputNotCreated);
    EXPECT_EQ(report.failure, second.string() + ": " + c.reason);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"app: System error \n" + report.failure});
    EXPECT_EQ(ui.events.back(), "enable");
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(fs::path(report.files[0]).filename(), "clip_C_64x56_N1.avi");
    EXPECT_EQ(readIntegrityMark(report.files[0]).verdict, MarkVerdict::kIntact);
    // Pictures of the second file were written before it was given up.
    EXPECT_GT(report.picturesWritten,
              static_cast<uint64_t>(test::readBack(report.files[0], false).decodedFrames));
    EXPECT_FALSE(fs::exists(second));
  }
}

TEST_F(ConversionJobTest, ThreeSectionsMakeFilesOneToThree) {
  mkrec::MakerOptions o = smallRecording(dir.path() / "rec.bin");
  o.frames = 60;
  o.sections = 3;
  make(o);
  ConversionJob job = jobFor(dir.path() / "rec.bin");
  const ConversionReport report = run(job);
  EXPECT_EQ(report.outcome, ConversionOutcome::Success);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"box:File successfully created"});
  ASSERT_EQ(report.files.size(), 3u);
  uint64_t frames = 0;
  for (int n = 1; n <= 3; ++n) {
    const std::string name = "clip_C_64x56_N" + std::to_string(n) + ".avi";
    EXPECT_EQ(fs::path(report.files[n - 1]).filename(), name);
    EXPECT_EQ(readIntegrityMark(report.files[n - 1]).verdict, MarkVerdict::kIntact);
    frames += static_cast<uint64_t>(test::readBack(report.files[n - 1], false).decodedFrames);
  }
  EXPECT_EQ(frames, report.picturesWritten);
}

TEST_F(ConversionJobTest, TwoSectionMarksInARowStartOneNewFile) {
  makeTwoSections(dir.path() / "rec.bin");
  std::vector<uint8_t> bytes = readAll(dir.path() / "rec.bin");
  const std::vector<size_t> marks = sectionMarks(bytes);
  ASSERT_EQ(marks.size(), 1u);
  const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(marks[0] * kBlockSize);
  const std::vector<uint8_t> mark(at, at + static_cast<std::ptrdiff_t>(kBlockSize));
  bytes.insert(at, mark.begin(), mark.end());
  writeAll(dir.path() / "rec2.bin", bytes);

  ConversionJob job = jobFor(dir.path() / "rec2.bin");
  const ConversionReport report = run(job);
  EXPECT_EQ(report.outcome, ConversionOutcome::Success);
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(fs::path(report.files[1]).filename(), "clip_C_64x56_N2.avi");
}

// An output file that cannot be created (a folder has its name) ends the run with the
// system error; the files finished before it stay, marked, and no temporary file is left.
TEST_F(ConversionJobTest, OutputFileNotCreatedKeepsTheFinishedOnes) {
  struct Case {
    const char* blocked;  // the output file a folder stands in for
    size_t finished;      // files finished before it
  };
  makeTwoSections(dir.path() / "rec.bin");
  for (const Case& c : {Case{"clip_C_64x56_N1.avi", 0}, Case{"clip_C_64x56_N2.avi", 1}}) {
    SCOPED_TRACE(c.blocked);
    ui.messages.clear();
    ui.events.clear();
    ConversionJob job = jobFor(dir.path() / "rec.bin");
    const fs::path blocked = dir.path() / "out" / c.blocked;
    fs::create_directories(blocked);
    SilentTrace trace;
    const ConversionReport report = runConversion(pipeline, job, ui, trace);
    EXPECT_EQ(report.outcome, ConversionOutcome::OutputNotCreated);
    EXPECT_EQ(report.failure, blocked.string() + ": a folder has this name");
    EXPECT_EQ(ui.messages, std::vector<std::string>{"app: System error \n" + report.failure});
    EXPECT_EQ(ui.events.back(), "enable");
    ASSERT_EQ(report.files.size(), c.finished);
    for (const std::string& file : report.files) {
      EXPECT_EQ(readIntegrityMark(file).verdict, MarkVerdict::kIntact);
    }
    EXPECT_FALSE(temporaryFileExists(job.tempWavPath));
    EXPECT_FALSE(pipeline.held());
  }
}

TEST_F(ConversionJobTest, HeldPipelineRefusesASecondRunSilently) {
  make(smallRecording(dir.path() / "rec.bin"));
  ConversionJob job = jobFor(dir.path() / "rec.bin");
  ASSERT_TRUE(pipeline.claim());
  SilentTrace trace;
  const ConversionReport report = runConversion(pipeline, job, ui, trace);
  EXPECT_EQ(report.outcome, ConversionOutcome::PipelineBusy);
  EXPECT_TRUE(ui.events.empty());
  EXPECT_TRUE(pipeline.held());  // still the first run's
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "clip_C_64x56_N1.avi"));
  pipeline.release();
  EXPECT_EQ(runConversion(pipeline, job, ui, trace).outcome, ConversionOutcome::Success);
}

// Every write, flush, close and rename of every file of the run fails in turn: the run ends
// with " System error " and the incomplete file's name, the files finished before stay
// intact, and nothing else is left, neither the incomplete file nor any temporary file.
TEST_F(ConversionJobTest, EachFailedFileOperationEndsTheRunNamingTheIncompleteFile) {
  makeTwoSections(dir.path() / "rec.bin");
  const std::string noSpace = ": " + errorText(ENOSPC);
  for (const FileOp op : {FileOp::Write, FileOp::Flush, FileOp::Close, FileOp::Rename}) {
    int failedRuns = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE("operation " + std::to_string(static_cast<int>(op)) + ", call " +
                   std::to_string(n));
      ASSERT_LT(n, 500) << "the fault never stopped firing";
      ui.messages.clear();
      ConversionJob job = jobFor(dir.path() / "rec.bin");
      ConversionReport report;
      bool fired = false;
      {
        FailNth fault(op, n);
        report = run(job);
        fired = fault.fired;
      }
      for (const std::string& file : report.files) {
        EXPECT_EQ(readIntegrityMark(file).verdict, MarkVerdict::kIntact) << file;
      }
      if (!fired) {
        EXPECT_EQ(report.outcome, ConversionOutcome::Success);
        EXPECT_EQ(report.files.size(), 2u);
        EXPECT_GT(failedRuns, 0);
        break;
      }
      ++failedRuns;
      EXPECT_EQ(report.outcome, ConversionOutcome::OutputNotCreated);
      ASSERT_FALSE(ui.messages.empty());
      EXPECT_EQ(ui.messages.back(), "app: System error \n" + report.failure);
      EXPECT_TRUE(report.failure.starts_with((dir.path() / "out" / "clip_C_64x56_N").string()))
          << report.failure;
      EXPECT_TRUE(report.failure.ends_with(noSpace)) << report.failure;
      const std::string incomplete = report.failure.substr(0, report.failure.find(".avi") + 4);
      EXPECT_FALSE(fs::exists(incomplete));
      EXPECT_LT(report.files.size(), 2u);
    }
  }
}

// A file that another live run is writing is refused; that run's file is not touched.
TEST_F(ConversionJobTest, OutputThatAnotherLiveRunWritesIsRefused) {
  make(smallRecording(dir.path() / "rec.bin"));
  ConversionJob job = jobFor(dir.path() / "rec.bin");
  const fs::path others = dir.path() / "out" / temporaryFileName("clip_C_64x56_N1.avi", 999998, 0);
  const int fd = ::open(others.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  SilentTrace trace;
  const ConversionReport report = runConversion(pipeline, job, ui, trace);
  ::close(fd);
  EXPECT_EQ(report.outcome, ConversionOutcome::OutputNotCreated);
  EXPECT_NE(report.failure.find("another run (process 999998)"), std::string::npos)
      << report.failure;
  EXPECT_TRUE(fs::exists(others));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "clip_C_64x56_N1.avi"));
}

// An output name that leads to the source is refused whatever the answers; the source stays.
TEST_F(ConversionJobTest, SourceIsNeverReplacedByAnOutput) {
  enum class Kind { Same, HardLink, SymbolicLink };
  for (const Kind kind : {Kind::Same, Kind::HardLink, Kind::SymbolicLink}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ui.messages.clear();
    ui.overwriteQuestions.clear();
    ConversionJob job = jobFor(dir.path() / "rec.bin");
    const fs::path output = dir.path() / "out" / "clip_C_64x56_N1.avi";
    fs::path source = dir.path() / "rec.bin";
    if (kind == Kind::Same) {
      source = output;
      job.sourcePath = output.string();
    }
    make(smallRecording(source));
    if (kind == Kind::HardLink) {
      fs::create_hard_link(source, output);
    } else if (kind == Kind::SymbolicLink) {
      fs::create_symlink(source, output);
    }
    const std::vector<uint8_t> before = readAll(source);
    SilentTrace trace;
    const ConversionReport report = runConversion(pipeline, job, ui, trace);
    EXPECT_EQ(report.outcome, ConversionOutcome::ResultRefused);
    EXPECT_EQ(report.failure,
              output.string() + ": this is the source recording; it is never replaced");
    EXPECT_EQ(ui.messages, std::vector<std::string>{"app:" + report.failure});
    EXPECT_TRUE(ui.overwriteQuestions.empty());
    EXPECT_EQ(readAll(source), before);
    EXPECT_FALSE(anyTemporaryFile(dir.path() / "out"));
  }
}

TEST_F(ConversionJobTest, ExistingOutputIsReplacedOnlyAfterYes) {
  make(smallRecording(dir.path() / "rec.bin"));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    ui.overwriteQuestions.clear();
    ui.overwriteAnswer = yes;
    ConversionJob job = jobFor(dir.path() / "rec.bin");
    const fs::path output = dir.path() / "out" / "clip_C_64x56_N1.avi";
    writeAll(output, {1, 2, 3});
    SilentTrace trace;
    const ConversionReport report = runConversion(pipeline, job, ui, trace);
    EXPECT_EQ(ui.overwriteQuestions, std::vector<std::string>{output.string()});
    EXPECT_EQ(report.outcome, yes ? ConversionOutcome::Success : ConversionOutcome::ResultRefused);
    if (yes) {
      EXPECT_EQ(readIntegrityMark(output.string()).verdict, MarkVerdict::kIntact);
    } else {
      EXPECT_EQ(readAll(output), (std::vector<uint8_t>{1, 2, 3}));
    }
    EXPECT_FALSE(anyTemporaryFile(dir.path() / "out"));
  }
}

// A WAV file that cannot be made is no failed write: the run goes on without sound.
TEST_F(ConversionJobTest, TemporaryWavFileThatCannotBeMadeGivesAFileWithoutSound) {
  make(smallRecording(dir.path() / "rec.bin"));
  ConversionJob job = jobFor(dir.path() / "rec.bin");
  job.tempWavPath = (dir.path() / "missing" / "~avi.wav").string();
  ui.tempWavPath = job.tempWavPath;
  SilentTrace trace;
  const ConversionReport report = runConversion(pipeline, job, ui, trace);
  EXPECT_EQ(report.outcome, ConversionOutcome::Success);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"box:Error open audio file",
                                                   "box:File successfully created"}));
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_FALSE(test::readBack(report.files[0], false).hasAudio);
}

TEST_F(ConversionJobTest, DebrisOfADeadRunIsClearedByTheNextRun) {
  make(smallRecording(dir.path() / "rec.bin"));
  ConversionJob job = jobFor(dir.path() / "rec.bin");
  for (const char* label : {"clip_C_64x56_N1.avi", "clip_C_64x56_N1.avi.spool", "~avi.wav"}) {
    writeAll(dir.path() / "out" / temporaryFileName(label, test::endedProcessNumber(), 5),
             {9, 9, 9});
  }
  const ConversionReport report = run(job);  // checks that only the made file is left
  EXPECT_EQ(report.outcome, ConversionOutcome::Success);
}

}  // namespace
}  // namespace ostrel
