#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/temp_wav_file.h"
#include "pipeline/audio_sync.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate15500 = 15500;  // 620 bytes per picture
constexpr uint32_t kRate7500 = 7500;    // 300 bytes per picture

using testing::readAll;
using testing::u32At;

// Alignment past its rest and measuring periods: the next call may correct.
SyncState ready(int64_t audioReference = kWavSamplesStart, int64_t pictureReference = 0) {
  SyncState s;
  s.restCountdown = 0;
  s.measureCountdown = 0;
  s.audioReference = audioReference;
  s.pictureReference = pictureReference;
  return s;
}

class AudioSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wav_ = std::make_unique<TempWavFile>((dir_ / "~avi.wav").string());
    ASSERT_TRUE(wav_->create());
  }

  void append(int64_t count, uint8_t value) {
    const std::vector<uint8_t> block(static_cast<size_t>(count), value);
    ASSERT_TRUE(wav_->append(block.data(), block.size()));
  }
  // Appends count samples whose value is their index modulo 251.
  std::vector<uint8_t> appendRamp(int64_t count) {
    std::vector<uint8_t> ramp(static_cast<size_t>(count));
    for (size_t i = 0; i < ramp.size(); ++i) {
      ramp[i] = static_cast<uint8_t>(i % 251);
    }
    EXPECT_TRUE(wav_->append(ramp.data(), ramp.size()));
    return ramp;
  }
  void sync(SyncState& state, uint32_t picturesInFile, uint32_t rate = kRate15500,
            int8_t repeatCount = 0) {
    correctAudioSync(state, badFrames_, PictureCount{picturesInFile, repeatCount}, rate, *wav_,
                     trace_);
  }
  std::vector<uint8_t> fileBytes() {
    wav_->closeWithoutHeader();
    return readAll(wav_->path());
  }

  testing::ScratchDir scratch_;  // declared first: removed after everything using it
  const fs::path& dir_ = scratch_.path();
  std::unique_ptr<TempWavFile> wav_;
  uint32_t badFrames_ = 0;
  std::vector<std::string> lines_;
  AudioTraceSink trace_ = [this](const std::string& line) { lines_.push_back(line); };
};

// 100 pictures since the reference at 15500 per second call for 62000 bytes.
TEST_F(AudioSyncTest, DriftBetweenLimitsIsCorrectedToTheExpectedAmount) {
  struct Case {
    int64_t written;
    std::vector<std::string> lines;
    int64_t samplesAfter;  // samples from the first one to the position after the step
  };
  const Case cases[] = {
      {61500, {}, 61500},                     // 500 short: left alone
      {61481, {}, 61481},                     // 519 short: left alone
      {61480, {" Corr +520"}, 62000},         // 520 short: stretched
      {61400, {" Corr +600"}, 62000},         // 600 short: stretched
      {62600, {" Corr -600"}, 62000},         // 600 over: the reference moves on
      {52000, {" Corr +10000"}, 62000},       // the largest drift still corrected
      {51999, {" No audio - exit "}, 51999},  // larger: treated as missing audio
      {72001, {" No audio - exit "}, 72001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ASSERT_TRUE(wav_->create());
    lines_.clear();
    append(c.written, 0x81);
    SyncState state = ready();
    sync(state, 99);  // picture count P = repeat count 0 + 99 + 1 = 100
    EXPECT_EQ(lines_, c.lines);
    EXPECT_NEAR(static_cast<double>(wav_->position() - kWavSamplesStart),
                static_cast<double>(c.samplesAfter), 1.0);
    const bool corrected = !c.lines.empty() && c.lines[0].starts_with(" Corr");
    if (corrected) {
      EXPECT_EQ(state.pictureReference, 100);
      EXPECT_EQ(state.audioReference, wav_->position());
      EXPECT_EQ(state.restCountdown, kSyncRestPictures);  // re-armed
      EXPECT_EQ(state.measureCountdown, kSyncMeasurePictures);
    } else {
      EXPECT_EQ(state.audioReference, kWavSamplesStart);
      EXPECT_EQ(state.pictureReference, 0);
    }
  }
}

TEST_F(AudioSyncTest, StretchRepeatsSamplesEvenlyAndSurplusIsOverwritten) {
  const std::vector<uint8_t> ramp = appendRamp(61400);
  SyncState state = ready();
  sync(state, 99);
  const std::vector<uint8_t> bytes = fileBytes();
  const size_t written = bytes.size() - kWavSamplesStart;
  ASSERT_NEAR(static_cast<double>(written), 62000.0, 1.0);
  // Every input sample survives in order; 600 of them are doubled, spread over the file.
  size_t doubled = 0;
  size_t source = 0;
  for (size_t d = 0; d < written; ++d) {
    const uint8_t sample = bytes[kWavSamplesStart + d];
    if (d > 0 && source < ramp.size() && sample != ramp[source]) {
      ASSERT_LT(source + 1, ramp.size());
      ++source;
    } else if (d > 0) {
      ++doubled;
    }
    ASSERT_EQ(sample, ramp[source]) << "output sample " << d;
  }
  EXPECT_EQ(source, ramp.size() - 1);
  EXPECT_NEAR(static_cast<double>(doubled), 600.0, 1.0);

  // Surplus: the reference moves 62000 bytes on and the next audio overwrites the rest.
  ASSERT_TRUE(wav_->create());
  append(62600, 0x10);
  state = ready();
  sync(state, 99);
  EXPECT_EQ(state.audioReference, kWavSamplesStart + 62000);
  append(600, 0x20);
  const std::vector<uint8_t> after = fileBytes();
  ASSERT_EQ(after.size(), static_cast<size_t>(kWavSamplesStart + 62600));
  EXPECT_EQ(after[kWavSamplesStart + 61999], 0x10);
  EXPECT_EQ(after[kWavSamplesStart + 62000], 0x20);
  EXPECT_EQ(after[kWavSamplesStart + 62599], 0x20);
}

TEST_F(AudioSyncTest, StretchAudioWritesFloorIndexedSamplesInPieces) {
  const std::vector<uint8_t> four = {10, 11, 12, 13};
  ASSERT_TRUE(stretchAudio(four.data(), four.size(), *wav_, 0.5f, trace_));
  std::vector<uint8_t> thousand(1000);
  for (size_t i = 0; i < thousand.size(); ++i) {
    thousand[i] = static_cast<uint8_t>(i * 7);
  }
  ASSERT_TRUE(stretchAudio(thousand.data(), thousand.size(), *wav_, 0.5f, trace_));
  EXPECT_TRUE(lines_.empty());
  const std::vector<uint8_t> bytes = fileBytes();
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kWavSamplesStart + 8 + 2000));
  const std::vector<uint8_t> firstEight(bytes.begin() + kWavSamplesStart,
                                        bytes.begin() + kWavSamplesStart + 8);
  EXPECT_EQ(firstEight, (std::vector<uint8_t>{10, 10, 11, 11, 12, 12, 13, 13}));
  for (size_t d : {0u, 509u, 510u, 1019u, 1020u, 1999u}) {  // across the 510-byte pieces
    EXPECT_EQ(bytes[kWavSamplesStart + 8 + d], thousand[d / 2]) << d;
  }
}

TEST_F(AudioSyncTest, StretchAudioRefusesWhatItCannotResample) {
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  const std::string error = " ================== ERROR IN AU_RESIZE !!!! ++++++++ ";
  EXPECT_FALSE(stretchAudio(four.data(), four.size(), *wav_, 0.0f, trace_));
  EXPECT_FALSE(stretchAudio(four.data(), 0, *wav_, 0.5f, trace_));
  EXPECT_FALSE(stretchAudio(four.data(), four.size(), *wav_, -0.5f, trace_));  // would not end
  EXPECT_FALSE(stretchAudio(four.data(), four.size(), *wav_, NAN, trace_));
  EXPECT_EQ(wav_->position(), kWavSamplesStart);
  wav_->closeWithoutHeader();
  EXPECT_FALSE(stretchAudio(four.data(), four.size(), *wav_, 0.5f, trace_));
  EXPECT_EQ(lines_, std::vector<std::string>(5, error));
}

TEST_F(AudioSyncTest, RestsTenPicturesMeasuresTenAndCorrectsAtTheTwentieth) {
  append(61400, 0x81);  // 600 short for picture count 100, and it stays so
  SyncState state;      // armed: countdowns 10 and 10
  for (int call = 1; call <= 19; ++call) {
    sync(state, 99);
    ASSERT_TRUE(lines_.empty()) << "call " << call;
  }
  EXPECT_EQ(state.restCountdown, 0);
  EXPECT_EQ(state.measureCountdown, 1);
  sync(state, 99);
  EXPECT_EQ(lines_, (std::vector<std::string>{" Corr +600"}));
}

TEST_F(AudioSyncTest, TooManyBadFramesSuspendTheAlignmentForNinePictures) {
  append(61400, 0x81);
  SyncState state = ready();
  badFrames_ = 9;
  sync(state, 99);
  EXPECT_EQ(badFrames_, 0u);  // the shown counter starts again
  EXPECT_EQ(state.restCountdown, kSyncBadFrameRest);
  for (int call = 1; call <= 9; ++call) {
    sync(state, 99);
  }
  EXPECT_TRUE(lines_.empty());
  sync(state, 99);
  EXPECT_EQ(lines_, (std::vector<std::string>{" Corr +600"}));

  // Eight bad frames do not suspend anything.
  ASSERT_TRUE(wav_->create());
  append(61400, 0x81);
  lines_.clear();
  state = ready();
  badFrames_ = 8;
  sync(state, 99);
  EXPECT_EQ(badFrames_, 8u);
  EXPECT_EQ(lines_, (std::vector<std::string>{" Corr +600"}));
}

TEST_F(AudioSyncTest, RepeatedPicturesCountTowardsTheExpectedAudio) {
  append(62000 + 5 * 620, 0x81);
  SyncState state = ready();
  sync(state, 99, kRate15500, 5);  // P = 5 + 99 + 1 = 105: exactly in step
  EXPECT_TRUE(lines_.empty());
  sync(state, 99, kRate15500, -1);  // P = 99: 6 pictures' worth too much
  EXPECT_EQ(lines_, (std::vector<std::string>{" Corr -3720"}));
}

// At 7500 per second a picture is 300 bytes and the whole-file check tolerates 1800 bytes.
// The check runs after a correction, in the first 50 pictures of every 3000.
TEST_F(AudioSyncTest, WholeFileCheckRealignsBeyondAQuarterSecond) {
  struct Case {
    uint32_t picturesInFile;
    int64_t reference;  // where the measured audio began; the file's total drifts by it
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {19, 1800, {" Corr -600", " corr_size -1800 "}},
      {19, 1801, {" Corr -600", " corr_size -1801 ", " CORR ALL -1801 "}},
      // P = 3050: total 915000 against the position 6048
      {3049, 48, {" Corr -600", " corr_size 908952 ", " CORR ALL 908952 "}},
      {3050, 48, {" Corr -600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picturesInFile);
    SCOPED_TRACE(c.reference);
    ASSERT_TRUE(wav_->create());
    lines_.clear();
    append(c.reference - kWavSamplesStart + 6600, 0x81);
    const int64_t picture = c.picturesInFile + 1;
    SyncState state = ready(c.reference, picture - 20);  // 20 pictures: 6000 bytes expected
    sync(state, c.picturesInFile, kRate7500);
    EXPECT_EQ(lines_, c.lines);
    if (c.lines.size() == 3) {
      EXPECT_EQ(state.audioReference, picture * 300);
      EXPECT_EQ(wav_->position(), picture * 300);
    } else {
      EXPECT_EQ(wav_->position(), c.reference + 6000);
    }
  }
}

TEST(CorrectSampleRateTest, KeepsTheNewRateOnlyWithinTenPercent) {
  struct Case {
    uint32_t rate, dataSize, pictures, expected;
  };
  const Case cases[] = {
      {15500, 39956, 50, 15500},  // 19978 is above 17050: unchanged
      {15500, 31000, 52, 14903},  // within: replaced
      {15500, 34100, 50, 17050},  // exactly 1.1 times: replaced
      {15500, 34102, 50, 15500},  // 17051: unchanged
      {15500, 27900, 50, 13950},  // exactly 0.9 times: replaced
      {15500, 27898, 50, 15500},  // 13949: unchanged
      {7500, 15000, 50, 7500},   {7500, 14000, 50, 7000},
      {15500, 4000, 0, 15500},  // no pictures: nothing to divide by
  };
  for (const Case& c : cases) {
    EXPECT_EQ(correctSampleRate(c.rate, c.dataSize, c.pictures), c.expected)
        << c.rate << " " << c.dataSize << " " << c.pictures;
  }
}

class FinishTempWavTest : public AudioSyncTest {
 protected:
  bool finish(uint32_t picturesInFile) {
    OutputFileReset reset{badFrames_, state_, [this] { ++othersReset_; }};
    return finishTempWav(*wav_, PictureCount{picturesInFile, 0}, reset, trace_);
  }
  void expectReset() {
    EXPECT_EQ(badFrames_, 0u);
    EXPECT_EQ(state_.restCountdown, kSyncRestPictures);
    EXPECT_EQ(state_.measureCountdown, kSyncMeasurePictures);
    EXPECT_EQ(state_.audioReference, kWavSamplesStart);
    EXPECT_EQ(state_.pictureReference, 0);
    EXPECT_EQ(othersReset_, 1);
  }
  // The run's own WAV file while it exists (empty once removed).
  fs::path wavPath() const { return wav_->path(); }

  SyncState state_;
  int othersReset_ = 0;
};

TEST_F(FinishTempWavTest, KeepsAudioEndingAt4144AndDeletesShorter) {
  for (int64_t end : {4143, 4144}) {
    SCOPED_TRACE(end);
    ASSERT_TRUE(wav_->create());
    othersReset_ = 0;
    badFrames_ = 3;
    state_.restCountdown = 4;  // resting: the last alignment step changes nothing
    append(end - kWavSamplesStart, 0x81);
    EXPECT_EQ(finish(2), end >= 4144);
    EXPECT_EQ(fs::exists(wavPath()), end >= 4144);
    expectReset();
  }
  const std::vector<uint8_t> bytes = readAll(wavPath());
  ASSERT_EQ(bytes.size(), 4144u);
  EXPECT_EQ(u32At(bytes, 4), 4144u - 8);
  EXPECT_EQ(u32At(bytes, 40), 4144u - 44);
  EXPECT_EQ(u32At(bytes, 24), kRate15500);  // 25 * 4100 / 2 is far out of range: kept
}

TEST_F(FinishTempWavTest, BackwardCorrectionAtTheEndLeavesTheSurplusOutsideTheData) {
  state_ = ready();
  append(6900, 0x81);  // picture count 10 calls for 6200 bytes: 700 too many
  ASSERT_TRUE(finish(9));
  EXPECT_EQ(lines_[0], " Corr -700");
  const std::vector<uint8_t> bytes = readAll(wavPath());
  EXPECT_EQ(bytes.size(), 48u + 6900u);  // longer than L on disk
  const uint32_t end = 48 + 6200;
  EXPECT_EQ(u32At(bytes, 4), end - 8);
  EXPECT_EQ(u32At(bytes, 40), end - 44);
  expectReset();
}

TEST_F(FinishTempWavTest, ShortFileGetsTheRateItsPicturesCallFor) {
  state_.restCountdown = 4;
  append(6596, 0x81);  // L = 6644, data size 6600: 25 * 6600 / 11 = 15000
  ASSERT_TRUE(finish(11));
  const std::vector<uint8_t> bytes = readAll(wavPath());
  EXPECT_EQ(u32At(bytes, 24), 15000u);
  EXPECT_EQ(u32At(bytes, 28), 15000u);
  EXPECT_EQ(wav_->header().samplesPerSecond, 15000u);  // the record keeps the corrected rate
}

TEST_F(FinishTempWavTest, FileWithoutPicturesIsClosedWithoutHeaderAndStillResets) {
  append(5000, 0x81);
  badFrames_ = 2;
  EXPECT_FALSE(finish(1));  // opened, nothing written
  EXPECT_FALSE(wav_->isOpen());
  const std::vector<uint8_t> bytes = readAll(wavPath());
  ASSERT_EQ(bytes.size(), 5048u);
  EXPECT_EQ(u32At(bytes, 0), 0u);
  expectReset();
  const fs::path path = wavPath();
  wav_->remove();
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(FinishTempWavTest, JobWithoutUsableAudioFileRunsOnSilently) {
  wav_ = std::make_unique<TempWavFile>((dir_ / "missing" / "~avi.wav").string());
  ASSERT_FALSE(wav_->create());
  const std::vector<uint8_t> block(510, 0x81);
  EXPECT_FALSE(wav_->append(block.data(), block.size()));
  state_ = ready();
  for (uint32_t pictures = 2; pictures < 40; ++pictures) {
    correctAudioSync(state_, badFrames_, PictureCount{pictures, 0}, kRate15500, *wav_, trace_);
  }
  badFrames_ = 1;
  EXPECT_FALSE(finish(40));
  EXPECT_TRUE(lines_.empty());
  expectReset();
}

}  // namespace
}  // namespace ostrel
