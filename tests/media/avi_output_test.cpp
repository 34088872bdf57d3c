// Result codes, the order of the checks and the failed flag of the AVI writer, the compressor
// chooser seam, the temporary names, the spool's removal and the mark after close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "avi_test_support.h"
#include "file_fault_plan.h"
#include "media/avi_output.h"
#include "media/compressors.h"
#include "media/integrity_mark.h"
#include "media/work_file.h"

namespace ostrel {
namespace {

using test::FailNth;
using test::kFramePeriodMs;
using test::patternPicture;
using test::readBack;
using test::ScratchFolder;
using test::WavFields;
using test::wavImage;

// Test double for the chooser seam: it counts its calls, records the width of the picture it was
// shown, and leaves the decision to the scripted answer, which may also rewrite the options.
// Returning false acts as a cancel, which the output answers with AVIERR_USERABORT.
class ScriptedChooser final : public CompressorChooser {
 public:
  explicit ScriptedChooser(std::function<bool(CompressOptions&)> answer)
      : answer_(std::move(answer)) {}
  bool choose(CompressOptions& options, const Bitmap24& firstPicture) override {
    ++calls;
    pictureWidth = firstPicture.width;
    return answer_(options);
  }
  // Shared across every output a test gives the chooser, so the count is cumulative; a count that
  // stays the same shows the chooser was not consulted.
  int calls = 0;
  // Lets a test check that the chooser saw the first picture (40 in the cancel test).
  std::int32_t pictureWidth = 0;

 private:
  std::function<bool(CompressOptions&)> answer_;
};

// Only the result file is left behind, never the spool.
void expectOnlyResult(const ScratchFolder& dir, const std::vector<std::string>& keep) {
  // Both lists are sorted so the directory's listing order does not matter. An empty `keep`
  // asserts the folder is empty, so neither a spool nor a temporary name survived.
  std::vector<std::string> entries = dir.entries();
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> expected = keep;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
}

// A scratch folder with an output for "a.avi" open in it, where most checks begin.
class OpenOutput : public ::testing::Test {
 protected:
  // A fatal failure here stops Google Test from running the test body, so the bodies can use `avi`
  // without checking it.
  void SetUp() override {
    avi = AviOutput::open(path, kFramePeriodMs);
    ASSERT_NE(avi, nullptr);
  }

  ScratchFolder dir;
  // Built from `dir`, so `dir` must stay declared above it; members are initialised in declaration
  // order.
  const std::string path = dir.file("a.avi");
  // Declared last, so it is destroyed first, before the scratch folder and its path.
  std::unique_ptr<AviOutput> avi;
};

using AviOutputChecks = OpenOutput;
using AviOutputAudio = OpenOutput;
using AviOutputClose = OpenOutput;

// An output that was closed or given up is done: every operation is refused.
TEST(AviOutputLifetime, FinishedOutputRefusesEveryOperation) {
  ScratchFolder dir;
  const Bitmap24 picture = patternPicture(16, 8, 0);
  const std::vector<std::uint8_t> wav = wavImage({}, 100);
  // Covers both ways an output can finish: a normal close and a discard.
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "discarded");
    std::unique_ptr<AviOutput> avi = AviOutput::open(dir.file("a.avi"), kFramePeriodMs);
    ASSERT_NE(avi, nullptr);
    // One frame goes in first, so the count checked below must still read 1 after the refusals.
    ASSERT_EQ(avi->writeFrame(&picture), kAviOk);
    if (closed) {
      ASSERT_EQ(avi->close(), kAviOk);
    } else {
      avi->discard();
    }
    CompressOptions options{};
    EXPECT_EQ(avi->chooseVideoCompression(&picture, &options, false, nullptr), AVIERR_ERROR);
    EXPECT_EQ(avi->writeFrame(&picture), AVIERR_ERROR);
    EXPECT_EQ(avi->addWave(WaveImage{wav.data(), wav.size()}), AVIERR_ERROR);
    EXPECT_EQ(avi->close(), AVIERR_ERROR);
    EXPECT_EQ(avi->frameCount(), 1u);
    // Destroying the finished output must not write, finish or remove anything a second time.
    avi.reset();
    // Nothing is done twice: the closed file stays as it was, the given-up one stays gone.
    expectOnlyResult(dir, closed ? std::vector<std::string>{"a.avi"} : std::vector<std::string>{});
    if (closed) {
      EXPECT_EQ(readIntegrityMark(dir.file("a.avi")).verdict, MarkVerdict::kIntact);
      // Removed so the next iteration, the discarded case, starts from an empty folder and can
      // expect nothing left.
      std::filesystem::remove(dir.file("a.avi"));
    }
  }
}

// An output dropped without close finishes itself as close would, unless a write failed or
// an exception is unwinding the stack: those files are incomplete and given up.
TEST(AviOutputLifetime, DestructionFinishesWholeFilesAndGivesUpTheRest) {
  struct Case {
    const char* name;
    std::function<void(AviOutput&)> use;
    bool kept;
  };
  const Bitmap24 first = patternPicture(16, 8, 0);
  const Bitmap24 otherSize = patternPicture(24, 8, 1);
  // Each use runs after one good frame. The bad_alloc case is caught outside the try block, so the
  // unique_ptr is destroyed while the exception unwinds.
  const Case cases[] = {
      {"left open", [](AviOutput&) {}, true},
      {"after a failed write",
       [&](AviOutput& avi) { EXPECT_EQ(avi.writeFrame(&otherSize), AVIERR_BADSIZE); }, false},
      {"while an exception unwinds", [](AviOutput&) { throw std::bad_alloc(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    const std::string path = dir.file("a.avi");
    // The output lives only inside this block, so its destructor has run before the folder is
    // inspected below.
    try {
      std::unique_ptr<AviOutput> avi = AviOutput::open(path, kFramePeriodMs);
      ASSERT_NE(avi, nullptr);
      ASSERT_EQ(avi->writeFrame(&first), kAviOk);
      c.use(*avi);
    } catch (const std::bad_alloc&) {
    }
    expectOnlyResult(dir, c.kept ? std::vector<std::string>{"a.avi"} : std::vector<std::string>{});
    if (c.kept) {
      EXPECT_EQ(readIntegrityMark(path).verdict, MarkVerdict::kIntact);
      // The single frame written before `use` must survive the destructor's implicit finish.
      EXPECT_EQ(readBack(path, false).decodedFrames, 1);
    }
  }
}

TEST(AviOutputOpen, RefusesBadPeriodAndUncreatableFile) {
  ScratchFolder dir;
  // A frame period of zero or below is refused, as is a file whose parent folder does not exist.
  EXPECT_EQ(AviOutput::open(dir.file("a.avi"), 0), nullptr);
  EXPECT_EQ(AviOutput::open(dir.file("a.avi"), -40), nullptr);
  EXPECT_EQ(AviOutput::open(dir.file("missing/a.avi"), kFramePeriodMs), nullptr);
  // A folder under the final name can never be replaced: refused at once, with no
  // temporary file left behind.
  std::filesystem::create_directory(dir.file("taken.avi"));
  OutputFailure failure;
  // The optional failure record receives the final path and a non-empty reason.
  EXPECT_EQ(AviOutput::open(dir.file("taken.avi"), kFramePeriodMs, nullptr, &failure), nullptr);
  EXPECT_EQ(failure.path, dir.file("taken.avi"));
  EXPECT_FALSE(failure.reason.empty());
  expectOnlyResult(dir, {"taken.avi"});
}

TEST_F(AviOutputChecks, PictureThatIsNotWholeIsRefusedBeforeAnyStreamExists) {
  Bitmap24 empty;
  Bitmap24 shortPixels = patternPicture(32, 8, 0);
  shortPixels.pixels.resize(shortPixels.pixels.size() - 1);
  Bitmap24 narrowStride = patternPicture(32, 8, 0);
  narrowStride.stride = 32 * 3 - 1;
  Bitmap24 zeroHeight = patternPicture(32, 8, 0);
  zeroHeight.height = 0;
  // Sizes whose byte count would wrap around must not pass for whole pictures.
  Bitmap24 wrappingStride = patternPicture(32, 8, 0);
  wrappingStride.height = 2;
  // Its byte count wraps to zero: on a 64-bit size_t, (SIZE_MAX / 2 + 1) × 2 = 2^64, which is 0
  // modulo 2^64.
  wrappingStride.stride = SIZE_MAX / 2 + 1;
  Bitmap24 lowestHeight = patternPicture(32, 8, 0);
  lowestHeight.height = INT32_MIN;
  CompressOptions options{};
  // A known handler, so only the picture itself can be the reason for the refusal.
  options.handler = kHandlerDivx;
  const std::vector<const Bitmap24*> badPictures = {
      nullptr, &empty, &shortPixels, &narrowStride, &zeroHeight, &wrappingStride, &lowestHeight};
  for (const Bitmap24* bad : badPictures) {
    EXPECT_EQ(avi->chooseVideoCompression(bad, &options, false, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(avi->writeFrame(bad), AVIERR_BADPARAM);
  }
  // Argument refusals leave the output usable: the failed flag stays clear.
  EXPECT_FALSE(avi->failed());

  // The refused 32-pixel pictures made no stream: the first good picture sets the size.
  const Bitmap24 good = patternPicture(16, 8, 0);
  EXPECT_EQ(avi->writeFrame(&good), kAviOk);
  EXPECT_EQ(avi->close(), kAviOk);
  const test::ReadBack rb = readBack(path, false);
  // A width of 16, not 32, shows the refused pictures created no stream.
  EXPECT_EQ(rb.width, 16);
  EXPECT_EQ(rb.decodedFrames, 1);
}

TEST_F(AviOutputChecks, FailureIsStickyAndChecksKeepTheirOrder) {
  const Bitmap24 first = patternPicture(16, 8, 0);
  const Bitmap24 otherSize = patternPicture(24, 8, 1);
  ASSERT_EQ(avi->writeFrame(&first), kAviOk);

  // A picture of another size is refused by the backend: its code, and the flag is set.
  EXPECT_EQ(avi->writeFrame(&otherSize), AVIERR_BADSIZE);
  EXPECT_TRUE(avi->failed());

  const std::vector<std::uint8_t> wav = wavImage({}, 100);
  const WaveImage image{wav.data(), wav.size()};
  CompressOptions options{};
  // Once the flag is set, each operation with sound arguments answers AVIERR_ERROR.
  EXPECT_EQ(avi->writeFrame(&first), AVIERR_ERROR);
  EXPECT_EQ(avi->chooseVideoCompression(&first, &options, false, nullptr), AVIERR_ERROR);
  EXPECT_EQ(avi->addWave(image), AVIERR_ERROR);
  // Argument checks come before the flag.
  EXPECT_EQ(avi->writeFrame(nullptr), AVIERR_BADPARAM);
  // Only the first frame counts; the refused one is not added.
  EXPECT_EQ(avi->frameCount(), 1u);

  // A file that lost a picture is incomplete: close refuses it and nothing is left.
  OutputFailure failure;
  // Close fills the failure record with the final path and leaves no file at all, neither the
  // result nor the spool.
  EXPECT_EQ(avi->close(&failure), AVIERR_ERROR);
  EXPECT_EQ(failure.path, path);
  expectOnlyResult(dir, {});
}

TEST_F(AviOutputChecks, SecondChoiceIsRefusedAndChangesNothing) {
  const Bitmap24 picture = patternPicture(32, 16, 0);
  CompressOptions divx{};
  divx.handler = kHandlerDivx;
  ASSERT_EQ(avi->chooseVideoCompression(&picture, &divx, false, nullptr), kAviOk);
  CompressOptions dib{};
  dib.handler = kHandlerUncompressed;
  // The second choice is refused with AVIERR_COMPRESSOR but is not a failure; the DivX choice
  // stays in force.
  EXPECT_EQ(avi->chooseVideoCompression(&picture, &dib, false, nullptr), AVIERR_COMPRESSOR);
  EXPECT_FALSE(avi->failed());
  EXPECT_EQ(avi->frameCount(), 0u);  // choosing writes no frame
  EXPECT_EQ(avi->writeFrame(&picture), kAviOk);
  avi->close();
  const test::ReadBack rb = readBack(path, false);
  // DivX output reads back as MPEG-4 part 2, showing the second choice changed nothing.
  EXPECT_EQ(rb.videoCodec, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(rb.decodedFrames, 1);
}

TEST_F(AviOutputChecks, UnknownCompressorFailsTheFile) {
  const Bitmap24 picture = patternPicture(16, 8, 0);
  CompressOptions options{};
  // A FourCc that names no known compressor.
  options.handler = makeFourCc("zzzz");
  // Unlike a second choice, an unknown compressor sets the failed flag.
  EXPECT_EQ(avi->chooseVideoCompression(&picture, &options, false, nullptr), AVIERR_NOCOMPRESSOR);
  EXPECT_TRUE(avi->failed());
  EXPECT_NE(avi->close(), kAviOk);
  expectOnlyResult(dir, {});
}

TEST(AviOutputChooser, CancelLeavesVideoStreamWithoutFramesOrAudio) {
  ScratchFolder dir;
  const std::string path = dir.file("a.avi");
  const std::string wavPath = dir.file("a.wav");
  // The WAV exists so that the refusal below is caused by the cancel, not by a missing file.
  test::writeAll(wavPath, wavImage({}, 5000));
  std::unique_ptr<AviOutput> avi = AviOutput::open(path, kFramePeriodMs);
  ASSERT_NE(avi, nullptr);
  const Bitmap24 picture = patternPicture(40, 24, 0);
  CompressOptions options{};
  options.handler = kHandlerDivx;
  ScriptedChooser cancel([](CompressOptions&) { return false; });
  // With the dialog requested, the chooser is asked once; its false answer cancels the choice.
  EXPECT_EQ(avi->chooseVideoCompression(&picture, &options, true, &cancel), AVIERR_USERABORT);
  EXPECT_EQ(cancel.calls, 1);
  EXPECT_EQ(cancel.pictureWidth, 40);
  EXPECT_TRUE(avi->failed());
  EXPECT_EQ(avi->writeFrame(&picture), AVIERR_ERROR);
  EXPECT_EQ(avi->addWave(WaveFilePath{wavPath}), AVIERR_ERROR);
  // A cancelled choice is still closed successfully, unlike the other failures: the file is kept,
  // with its mark.
  EXPECT_EQ(avi->close(), kAviOk);

  const test::ReadBack rb = readBack(path, false);
  ASSERT_TRUE(rb.opened);
  EXPECT_TRUE(rb.hasVideo);
  EXPECT_EQ(rb.width, 40);
  EXPECT_EQ(rb.height, 24);
  // The stream has the first picture's size, 40 × 24, but no frames and no audio.
  EXPECT_EQ(rb.decodedFrames, 0);
  EXPECT_FALSE(rb.hasAudio);
  EXPECT_EQ(readIntegrityMark(path).verdict, MarkVerdict::kIntact);
  expectOnlyResult(dir, {"a.avi", "a.wav"});
}

TEST(AviOutputChooser, ChooserPicksTheCompressorOnlyWhenAsked) {
  ScratchFolder dir;
  const Bitmap24 picture = patternPicture(32, 16, 0);
  // The chooser swaps the DivX preset for MJPEG, so the codec read back shows whose choice was
  // used.
  ScriptedChooser pickMjpg([](CompressOptions& o) {
    o.handler = makeFourCc("mjpg");
    return true;
  });
  struct Case {
    bool showDialog;
    AVCodecID expected;
    int calls;
  };
  // With showDialog the chooser's MJPEG wins. Without it, the DivX options are used, read back as
  // MPEG-4. The expected count stays 1 in the second case because the chooser is shared and is not
  // called again.
  for (const Case& c : {Case{true, AV_CODEC_ID_MJPEG, 1}, Case{false, AV_CODEC_ID_MPEG4, 1}}) {
    const std::string path = dir.file(c.showDialog ? "shown.avi" : "silent.avi");
    std::unique_ptr<AviOutput> avi = AviOutput::open(path, kFramePeriodMs);
    ASSERT_NE(avi, nullptr);
    CompressOptions options{};
    options.handler = kHandlerDivx;
    ASSERT_EQ(avi->chooseVideoCompression(&picture, &options, c.showDialog, &pickMjpg), kAviOk);
    ASSERT_EQ(avi->writeFrame(&picture), kAviOk);
    avi->close();
    EXPECT_EQ(pickMjpg.calls, c.calls);
    EXPECT_EQ(readBack(path, false).videoCodec, c.expected);
  }
}

TEST_F(AviOutputAudio, WaveFileThatCannotBeOpenedFailsTheFile) {
  const std::string wavPath = dir.file("a.wav");
  test::writeAll(wavPath, wavImage({}, 1000));
  const std::string missing = dir.file("missing.wav");
  // A wave file that cannot be opened fails the whole output, and later audio is refused with
  // AVIERR_ERROR.
  EXPECT_EQ(avi->addWave(WaveFilePath{missing}), AVIERR_FILEOPEN);
  EXPECT_TRUE(avi->failed());
  EXPECT_EQ(avi->addWave(WaveFilePath{wavPath}), AVIERR_ERROR);
  avi->close();
}

TEST_F(AviOutputAudio, FormatMismatchIsRefusedWithoutFailing) {
  const std::vector<std::uint8_t> first = wavImage({.rate = 15500}, 800);
  const std::vector<std::uint8_t> slower = wavImage({.rate = 7500}, 400);
  const WaveImage firstImage{first.data(), first.size()};
  const WaveImage slowerImage{slower.data(), slower.size()};
  ASSERT_EQ(avi->addWave(firstImage), kAviOk);
  EXPECT_EQ(avi->audioSampleCount(), 800u);
  EXPECT_EQ(avi->waveFormat().samplesPerSecond, 15500u);
  // A different sample rate is refused with AVIERR_BADFORMAT, but the output does not fail and the
  // sample count stays at 800.
  EXPECT_EQ(avi->addWave(slowerImage), AVIERR_BADFORMAT);
  EXPECT_FALSE(avi->failed());
  EXPECT_EQ(avi->audioSampleCount(), 800u);
  // The same format is still accepted: 800 + 800 = 1600 samples.
  EXPECT_EQ(avi->addWave(firstImage), kAviOk);
  EXPECT_EQ(avi->audioSampleCount(), 1600u);
  avi->close();

  // A format fixed at open is compared the same way.
  WaveFormat preset{};
  preset.formatTag = 1;
  preset.channels = 1;
  preset.samplesPerSecond = 7500;
  // These fields are consistent for 8-bit mono at 7500 Hz: blockAlign 1 = 1 channel × 8 bits / 8,
  // and averageBytesPerSecond 7500 = 7500 × 1.
  preset.averageBytesPerSecond = 7500;
  preset.blockAlign = 1;
  preset.bitsPerSample = 8;
  // Reassigning `avi` destroys the output closed just above before the second one is used.
  avi = AviOutput::open(dir.file("b.avi"), kFramePeriodMs, &preset);
  ASSERT_NE(avi, nullptr);
  // The preset plays the part of the first wave: the 15500 Hz image is refused and the 7500 Hz one
  // accepted.
  EXPECT_EQ(avi->addWave(firstImage), AVIERR_BADFORMAT);
  EXPECT_EQ(avi->addWave(slowerImage), kAviOk);
  avi->close();
}

TEST(AviOutputWaveImages, ImagesTheWriterCannotStoreFailTheFile) {
  ScratchFolder dir;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> image;
    AviResult expected;
  };
  std::vector<std::uint8_t> truncated = wavImage({}, 1000);
  // A 44-byte header, then 999 data bytes, one fewer than the header counts.
  truncated.resize(44 + 999);  // one byte fewer than the header counts
  const std::vector<Case> cases = {
      {"data shorter than counted", truncated, AVIERR_FILEREAD},
      {"header cut short", std::vector<std::uint8_t>(43, 0), AVIERR_FILEREAD},
      {"zero bits per sample", wavImage({.bits = 0}, 100), AVIERR_UNSUPPORTED},
      {"not PCM", wavImage({.formatTag = 3}, 100), AVIERR_UNSUPPORTED},
      {"zero rate", wavImage({.rate = 0}, 100), AVIERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<AviOutput> avi = AviOutput::open(dir.file("a.avi"), kFramePeriodMs);
    ASSERT_NE(avi, nullptr);
    const WaveImage image{c.image.data(), c.image.size()};
    EXPECT_EQ(avi->addWave(image), c.expected);
    // Each of these images fails the output and adds no samples.
    EXPECT_TRUE(avi->failed());
    EXPECT_EQ(avi->audioSampleCount(), 0u);
    EXPECT_NE(avi->close(), kAviOk);
  }
  // None of the five outputs left anything behind, neither a result nor a spool.
  expectOnlyResult(dir, {});
}

// The pictures are written on the output's own thread: a picture whose write fails is
// answered by a later call, with the reason of the failed write; the pictures after it are
// neither written nor counted, and the file is given up.
TEST(AviOutputWriterThread, FailedPictureIsAnsweredLaterWithItsReason) {
  ScratchFolder dir;
  const std::string path = dir.file("a.avi");
  // 256 x 256 uncompressed: three full 64 KiB writes of the spool per picture, so the 7th
  // write is the first of picture 2.
  const Bitmap24 picture = patternPicture(256, 256, 0);
  std::unique_ptr<AviOutput> avi = AviOutput::open(path, kFramePeriodMs);
  ASSERT_NE(avi, nullptr);
  AviResult answer = kAviOk;
  std::uint32_t given = 0;
  {
    // The fault injection is active only inside this block, so closing below runs without it.
    FailNth fault(FileOp::Write, 7);
    // Stops at the first answer that is not kAviOk; `given` includes the call that returned it.
    for (; given < 20 && answer == kAviOk; ++given) {
      answer = avi->writeFrame(&picture);
    }
    // If all 20 calls were accepted, flushing waits for the writer thread and returns its answer.
    if (answer == kAviOk) {
      answer = avi->flushPictures();
    }
  }
  EXPECT_EQ(answer, AVIERR_FILEWRITE);
  EXPECT_TRUE(avi->failed());
  // The reason belongs to the failed write, not to the later call that reported it.
  EXPECT_EQ(avi->failure(answer).reason, errorText(ENOSPC));
  // Two pictures are counted: by the arithmetic above, the six writes before the failing seventh
  // hold them.
  EXPECT_EQ(avi->frameCount(), 2u);
  EXPECT_LT(given, 20u);  // the caller learnt it within the queue's few pictures
  EXPECT_NE(avi->close(), kAviOk);
  expectOnlyResult(dir, {});
}

TEST_F(AviOutputClose, MarkFollowsTheRiffEndAndTheSpoolIsGone) {
  const Bitmap24 picture = patternPicture(16, 8, 0);
  ASSERT_EQ(avi->writeFrame(&picture), kAviOk);
  // While it is written, the file and its spool exist under temporary names only.
  std::vector<std::string> labels;
  // While the file is open, every entry in the folder carries a temporary name that parses; its
  // label is the final name or the final name plus ".spool".
  for (const std::string& name : dir.entries()) {
    const std::optional<TemporaryName> parts = parseTemporaryFileName(name);
    ASSERT_TRUE(parts.has_value()) << name;
    labels.push_back(parts->label);
  }
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"a.avi", "a.avi.spool"}));
  ASSERT_EQ(avi->close(), kAviOk);
  expectOnlyResult(dir, {"a.avi"});

  const std::vector<std::uint8_t> bytes = test::readAll(path);
  // The file must be larger than the mark block plus the 8-byte RIFF header read next.
  ASSERT_GT(bytes.size(), kMarkBlockSize + 8);
  ASSERT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  // The little-endian RIFF size, which excludes the 8-byte "RIFF" and size header.
  const std::uint32_t riffSize = static_cast<std::uint32_t>(bytes[4]) | (bytes[5] << 8) |
                                 (bytes[6] << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
  // The RIFF list, then a top-level JUNK chunk that the 512-byte mark fills exactly.
  const std::size_t junkAt = 8 + riffSize;
  // The file ends exactly where the JUNK chunk's 8-byte header and the mark block end, so nothing
  // follows the mark.
  ASSERT_EQ(bytes.size(), junkAt + 8 + kMarkBlockSize);
  // "JUNK" followed by the little-endian size 512, the size of the mark block.
  EXPECT_EQ(std::memcmp(bytes.data() + junkAt, "JUNK\x00\x02\x00\x00", 8), 0);
  const MarkReport report = readIntegrityMark(path);
  EXPECT_EQ(report.verdict, MarkVerdict::kIntact);
  // The mark keeps only the first kMarkPathSize characters of the final path.
  EXPECT_EQ(report.pathPrefix, path.substr(0, kMarkPathSize));
}

TEST(Compressors, CommandLineNamesAreCaseInsensitiveWithoutPadding) {
  struct Case {
    const char* name;
    std::optional<FourCc> handler;
  };
  // Names match regardless of case, but an exact spelling is required: a trailing space, an empty
  // name, "mpeg4" and a longer "divxx" all yield no handler.
  const Case cases[] = {
      {"dib", kHandlerUncompressed}, {"DIB", kHandlerUncompressed},
      {"divx", kHandlerDivx},        {"DivX", kHandlerDivx},
      {"xvid", makeFourCc("xvid")},  {"MJPG", makeFourCc("mjpg")},
      {"ffv1", makeFourCc("ffv1")},  {"H264", makeFourCc("h264")},
      {"dib ", std::nullopt},        {"", std::nullopt},
      {"mpeg4", std::nullopt},       {"divxx", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseCompressorName(c.name), c.handler);
  }
  EXPECT_EQ(compressorName(kHandlerUncompressed), "dib");
  // A default-constructed FourCc is named "dib" and compares equal to the uncompressed handler.
  EXPECT_EQ(compressorName(FourCc{}), "dib");
  EXPECT_TRUE(sameHandler(makeFourCc("DIVX"), kHandlerDivx));
  EXPECT_TRUE(sameHandler(FourCc{}, kHandlerUncompressed));
  EXPECT_FALSE(sameHandler(makeFourCc("xvid"), kHandlerDivx));
}

TEST(Compressors, DefaultIsThePresetWhereInstalledElseUncompressed) {
  // The uncompressed entry is always available; only the availability of DivX and xvid varies.
  const auto listWith = [](bool divx, bool xvid) {
    return std::vector<CompressorInfo>{{kHandlerUncompressed, "dib", "", true},
                                       {makeFourCc("DIVX"), "divx", "", divx},
                                       {makeFourCc("xvid"), "xvid", "", xvid}};
  };
  struct Case {
    const char* name;
    std::vector<CompressorInfo> known;
    FourCc handler;
    bool presetMissing;
  };
  // Only the DivX preset counts: an installed xvid does not become the default, and even an empty
  // list yields the uncompressed handler with presetMissing set.
  const Case cases[] = {
      {"preset installed", listWith(true, true), kHandlerDivx, false},
      {"preset missing, another installed", listWith(false, true), kHandlerUncompressed, true},
      {"only the uncompressed one", listWith(false, false), kHandlerUncompressed, true},
      {"empty list", {}, kHandlerUncompressed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DefaultCompressor chosen = chooseDefaultCompressor(c.known);
    EXPECT_TRUE(sameHandler(chosen.handler, c.handler));
    EXPECT_EQ(chosen.presetMissing, c.presetMissing);
  }
}

TEST(Compressors, ListStartsWithUncompressedAndThePreset) {
  const std::vector<CompressorInfo> list = knownCompressors();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0].name, "dib");
  EXPECT_TRUE(list[0].available);
  EXPECT_EQ(list[1].name, "divx");
  // Every listed name parses back to its own handler.
  for (const CompressorInfo& info : list) {
    EXPECT_EQ(parseCompressorName(info.name), info.handler) << info.name;
  }
}

}  // namespace
}  // namespace ostrel
