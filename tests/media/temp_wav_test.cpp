#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/temp_wav_file.h"
#include "media/wav_header.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

using testing::readAll;
using testing::u32At;

class TempWavTest : public ::testing::Test {
 protected:
  // Folder and label of the file; the file itself has a name of its own run there.
  std::string wavPath() const { return (dir_ / "~avi.wav").string(); }

  static void appendSamples(TempWavFile& wav, int64_t count, uint8_t value) {
    const std::vector<uint8_t> block(static_cast<size_t>(count), value);
    ASSERT_TRUE(wav.append(block.data(), block.size()));
  }

  testing::ScratchDir scratch_;  // declared first: removed after everything using it
  const fs::path& dir_ = scratch_.path();
};

TEST(WavHeaderTest, CreationImageIsTheExactFileLayout) {
  const std::array<uint8_t, kWavHeaderSize> expected = {
      'R', 'I', 'F', 'F', 29,  0,   0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
      16,  0,   0,   0,   1,   0,   1,   0,   0x8C, 0x3C, 0,   0,   0x8C, 0x3C, 0,   0,
      1,   0,   8,   0,   'd', 'a', 't', 'a', 1,    0,    0,   0,   0,    0,    0,   0};
  EXPECT_EQ(WavHeader::creationValues().serialise(), expected);

  WavHeader h = WavHeader::creationValues();
  h.riffSize = 0x01020304;
  h.samplesPerSecond = 7500;
  h.bytesPerSecond = 7501;
  h.dataSize = 0xA0B0C0D0;
  const auto image = h.serialise();
  EXPECT_EQ(image[4], 0x04);
  EXPECT_EQ(image[7], 0x01);
  EXPECT_EQ(image[43], 0xA0);
  const WavHeader back = WavHeader::parse(image);
  EXPECT_EQ(back.riffSize, h.riffSize);
  EXPECT_EQ(back.samplesPerSecond, 7500u);
  EXPECT_EQ(back.bytesPerSecond, 7501u);
  EXPECT_EQ(back.dataSize, h.dataSize);
  EXPECT_EQ(back.serialise(), image);
}

TEST_F(TempWavTest, CreateMakesANewFileAndPositionsAtFirstSample) {
  {
    // A file of the user's under the label's own name is never used nor removed.
    std::ofstream old(wavPath(), std::ios::binary);
    old << std::string(5000, 'x');
  }
  TempWavFile wav(wavPath());
  wav.header().samplesPerSecond = 7500;
  ASSERT_TRUE(wav.create());
  EXPECT_NE(wav.path(), wavPath());
  EXPECT_EQ(fs::path(wav.path()).parent_path(), dir_);
  EXPECT_EQ(wav.header().samplesPerSecond, kWavInitialSampleRate);  // creation values
  EXPECT_EQ(wav.position(), kWavSamplesStart);
  appendSamples(wav, 10, 0x81);
  EXPECT_EQ(wav.position(), kWavSamplesStart + 10);

  // A further output file: truncated again, the header keeps the rate set during the job.
  wav.header().samplesPerSecond = 7500;
  ASSERT_TRUE(wav.complete(nullptr) == false);
  ASSERT_TRUE(wav.reopen());
  EXPECT_EQ(wav.header().samplesPerSecond, 7500u);
  EXPECT_EQ(wav.position(), kWavSamplesStart);
  EXPECT_EQ(fs::file_size(wav.path()), 0u);
  wav.remove();
  EXPECT_EQ(fs::file_size(wavPath()), 5000u);
}

TEST_F(TempWavTest, CompletionKeepsOrDeletesByEndAndChecksShortFilesRate) {
  struct Case {
    int64_t end;
    bool kept;
    bool rateChecked;
  };
  const Case cases[] = {
      {4143, false, true}, {4144, true, true}, {47999, true, true}, {48000, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    TempWavFile wav(wavPath());
    ASSERT_TRUE(wav.create());
    appendSamples(wav, c.end - kWavSamplesStart, 0x81);
    const std::string path = wav.path();
    bool rateChecked = false;
    const bool kept = wav.complete([&](WavHeader& h) {
      rateChecked = true;
      EXPECT_EQ(h.dataSize, static_cast<uint32_t>(c.end - 44));  // already filled in
      h.samplesPerSecond = 15000;
    });
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(rateChecked, c.rateChecked);
    EXPECT_FALSE(wav.isOpen());
    EXPECT_EQ(fs::exists(path), c.kept);
    if (c.kept) {
      EXPECT_EQ(wav.path(), path);
      const auto bytes = readAll(path);
      ASSERT_EQ(bytes.size(), static_cast<size_t>(c.end));
      EXPECT_EQ(u32At(bytes, 4), c.end - 8);
      EXPECT_EQ(u32At(bytes, 40), c.end - 44);
      const uint32_t rate = c.rateChecked ? 15000 : kWavInitialSampleRate;
      EXPECT_EQ(u32At(bytes, 24), rate);
      EXPECT_EQ(u32At(bytes, 28), rate);  // byte rate follows the sample rate
      EXPECT_EQ(u32At(bytes, 44), 0u);    // four zero samples lead the data chunk
      EXPECT_EQ(bytes[48], 0x81);
      EXPECT_EQ(bytes.back(), 0x81);
    }
  }
}

TEST_F(TempWavTest, HeaderEndsDataAtWritePositionAfterMovingBack) {
  TempWavFile wav(wavPath());
  ASSERT_TRUE(wav.create());
  appendSamples(wav, 6000, 0x40);
  ASSERT_TRUE(wav.seek(kWavSamplesStart + 5000));  // a correction moved the position back
  ASSERT_TRUE(wav.complete(nullptr));
  const auto bytes = readAll(wav.path());
  EXPECT_EQ(bytes.size(), 6048u);           // the surplus stays on disk ...
  EXPECT_EQ(u32At(bytes, 40), 5048u - 44);  // ... but is not part of the data
  EXPECT_EQ(u32At(bytes, 4), 5048u - 8);
}

TEST_F(TempWavTest, ReadAndRewriteWithinTheFile) {
  TempWavFile wav(wavPath());
  ASSERT_TRUE(wav.create());
  const std::vector<uint8_t> ramp = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(wav.append(ramp.data(), ramp.size()));
  ASSERT_TRUE(wav.seek(kWavSamplesStart + 2));
  std::array<uint8_t, 3> got{};
  ASSERT_EQ(wav.read(got.data(), got.size()), 3u);
  EXPECT_EQ(got, (std::array<uint8_t, 3>{3, 4, 5}));
  const uint8_t nine = 9;
  ASSERT_TRUE(wav.write(&nine, 1));  // directly after a read, at the read's end
  EXPECT_EQ(wav.position(), kWavSamplesStart + 6);
  ASSERT_TRUE(wav.write(&nine, 1));
  const std::string path = wav.path();
  ASSERT_TRUE(wav.complete(nullptr) == false);  // too short: deleted
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TempWavTest, UnusableFileMakesEveryLaterStepAHarmlessNoOp) {
  TempWavFile wav((dir_ / "missing" / "~avi.wav").string());
  EXPECT_FALSE(wav.create());
  EXPECT_FALSE(wav.isOpen());
  EXPECT_EQ(wav.error(), 0);  // no sound, but no failed write that would end the job
  EXPECT_EQ(wav.header().samplesPerSecond, kWavInitialSampleRate);
  const std::vector<uint8_t> block(510, 0x81);
  EXPECT_FALSE(wav.append(block.data(), block.size()));
  EXPECT_EQ(wav.position(), -1);
  EXPECT_FALSE(wav.seek(100));
  std::array<uint8_t, 4> buf{};
  EXPECT_EQ(wav.read(buf.data(), buf.size()), 0u);
  bool hookRan = false;
  EXPECT_FALSE(wav.complete([&](WavHeader&) { hookRan = true; }));
  EXPECT_FALSE(hookRan);
  EXPECT_FALSE(wav.reopen());
  wav.remove();
}

TEST_F(TempWavTest, FileWithoutPicturesStaysUntilRemovedAndNeverOutlivesItsOwner) {
  std::string reopened;
  {
    TempWavFile wav(wavPath());
    ASSERT_TRUE(wav.create());
    appendSamples(wav, 5000, 0x81);
    wav.closeWithoutHeader();
    EXPECT_FALSE(wav.isOpen());
    const std::string first = wav.path();
    const auto bytes = readAll(first);
    ASSERT_EQ(bytes.size(), 5048u);
    EXPECT_EQ(u32At(bytes, 0), 0u);  // no header written
    wav.remove();
    EXPECT_FALSE(fs::exists(first));
    ASSERT_TRUE(wav.reopen());
    appendSamples(wav, 10, 0x81);
    reopened = wav.path();
    EXPECT_TRUE(fs::exists(reopened));
  }
  EXPECT_FALSE(fs::exists(reopened));  // the owner's end removes an open file too
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(TempWavTest, SoundBeyondWhatAHeaderCanCountIsCutAndSaid) {
  // A sparse file: the position is moved next to the limit instead of writing 4 GiB.
  TempWavFile wav(wavPath());
  ASSERT_TRUE(wav.create());
  ASSERT_TRUE(wav.seek(kWavMaximumEnd - 100));
  const std::vector<uint8_t> block(510, 0x81);
  EXPECT_FALSE(wav.append(block.data(), block.size()));
  EXPECT_TRUE(wav.soundCut());
  EXPECT_EQ(wav.error(), 0);  // no system error: the sound ends on purpose
  EXPECT_EQ(wav.position(), kWavMaximumEnd);
  const std::string path = wav.path();
  ASSERT_TRUE(wav.complete(nullptr));
  std::ifstream in(path, std::ios::binary);
  std::array<char, kWavHeaderSize> head{};
  in.read(head.data(), head.size());
  const std::vector<uint8_t> bytes(head.begin(), head.end());
  EXPECT_EQ(u32At(bytes, 4), 0xFFFFFFFFu);  // the RIFF size counts every byte kept
  EXPECT_EQ(u32At(bytes, 40), static_cast<uint32_t>(kWavMaximumEnd - 44));
  EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(kWavMaximumEnd));
  ASSERT_TRUE(wav.reopen());
  EXPECT_FALSE(wav.soundCut());  // said once per output file
}

}  // namespace
}  // namespace ostrel
