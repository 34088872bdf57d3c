// Whole recordings made with a stand-in coder, read back by the rules reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "block_rules_reader.h"
#include "mkrec/maker.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace ostrel::mkrec {
namespace {

using testing::readByRules;

// Codes a picture as a few bytes that depend on the picture and the frame number; its
// "decoded picture" is filled with the number of frames coded so far, so the pictures
// written for comparison can be told apart.
class StandInCoder final : public FrameCoder {
 public:
  // With the flag set, every difference frame gets a run of nine 0xFF bytes, which the maker must
  // notice and code again as an intra frame.
  explicit StandInCoder(bool fillRunInDifferenceFrames = false)
      : fillRun_(fillRunInDifferenceFrames) {}

  // Always succeeds. It records the picture size for reconstructionBgr and counts calls in coded_,
  // so byte content and difference-frame length change from call to call. Intra frames are 700
  // bytes; for example, the 23rd call codes a 43-byte difference frame (20 + 23 % 300).
  bool code(const Picture& picture, bool intra, int extraDeadZone, CodedFrame& out) override {
    ++coded_;
    width_ = picture.width;
    height_ = picture.height;
    out.intra = intra;
    // The reader reports this back as secondShift, which the recording test expects to be 1 on
    // every intra frame.
    out.secondStageShift = 1;
    out.lastStageShiftCode = static_cast<uint8_t>(extraDeadZone);
    const std::size_t length = intra ? 700 : 20 + coded_ % 300;
    out.bytes.assign(length, 0);
    for (std::size_t i = 0; i < length; ++i) {
      // Each byte is taken modulo 251, so it stays at 250 or below; a run of 0xFF can only come
      // from the fill-run option below.
      out.bytes[i] = static_cast<uint8_t>((picture.y[i % picture.y.size()] + i + coded_) % 251);
    }
    if (fillRun_ && !intra) {
      // Difference frames are at least 20 bytes long, so bytes 5 to 13 always exist.
      std::fill_n(out.bytes.begin() + 5, 9, 0xFF);
      // Counted so the test can match it against the maker's recodedFrames.
      ++fillRunsMade_;
    }
    return true;
  }
  void reconstructionBgr(std::vector<uint8_t>& out) override {
    // Fills the whole BGR picture (width × height × 3 bytes) with the call count truncated to a
    // byte, so the first byte of each written picture shows which coding produced it.
    out.assign(static_cast<std::size_t>(width_) * height_ * 3, static_cast<uint8_t>(coded_));
  }
  unsigned fillRunsMade() const { return fillRunsMade_; }

 private:
  bool fillRun_;
  unsigned coded_ = 0;
  unsigned fillRunsMade_ = 0;
  unsigned width_ = 0, height_ = 0;
};

class MakerTest : public ::testing::Test {
 protected:
  ostrel::testing::ScratchDir scratch_;
  // Refers into scratch_, which is declared first and so is built before this reference is bound.
  const std::filesystem::path& dir_ = scratch_.path();

  // The start time is 23:59:58, so the intra-frame clock passes midnight two seconds in: frame 50
  // gives (86398 + 2) % 86400 = 0.
  MakerOptions base() const {
    MakerOptions o;
    o.output = (dir_ / "rec.bin").string();
    o.width = 32;
    o.height = 16;
    o.frames = 60;
    o.intraEvery = 10;
    o.start = {23, 59, 58, {24, 12, 26}};
    return o;
  }
  // EXPECT rather than ASSERT lets the output be read back even when making fails, so the failure
  // shows alongside what was written.
  testing::RulesReadout make(const MakerOptions& o, FrameCoder& coder, MakeSummary& summary) {
    std::string error;
    EXPECT_TRUE(makeRecording(o, coder, summary, error)) << error;
    return readByRules(ostrel::testing::readAll(o.output));
  }
};

TEST_F(MakerTest, RecordingsCarryEveryFrameWithItsTrailerAudioAndSections) {
  struct Case {
    bool colour;
    unsigned rate;
    unsigned sections;
  };
  constexpr Case kCases[] = {
      {true, 15500, 1}, {false, 7500, 1}, {true, 7500, 3}, {false, 15500, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << "colour " << c.colour << " rate " << c.rate << " sections " << c.sections);
    MakerOptions o = base();
    o.colour = c.colour;
    o.rate = c.rate;
    o.sections = c.sections;
    StandInCoder coder;
    MakeSummary summary;
    const auto r = make(o, coder, summary);
    // The reader sees one frame more than requested, because a copy of the first frame leads the
    // recording.
    ASSERT_EQ(r.frames.size(), o.frames + 1);  // the lead-in copy comes first
    EXPECT_EQ(r.frames[0].data, r.frames[1].data);
    EXPECT_TRUE(r.frames[0].intra);
    EXPECT_EQ(r.frames[1].audioBefore, 0U);  // no audio ahead of the first picture

    EXPECT_EQ(r.sectionMarks, c.sections - 1);
    EXPECT_EQ(r.badVideoBlocks + r.seekErrors + r.readsBeyondPayload + r.overflows, 0U);
    EXPECT_EQ(summary.pictures, o.frames);
    // These are whole samples per picture: 15500 / 25 = 620 and 7500 / 25 = 300.
    const unsigned perPicture = c.rate / 25;
    std::size_t sectionAudio = 0;
    unsigned sectionFirst = 0;
    for (unsigned k = 0; k < o.frames; ++k) {
      const auto& f = r.frames[k + 1];
      SCOPED_TRACE(k);
      EXPECT_TRUE(f.checkOk);
      EXPECT_EQ(f.counter, k % 256);
      EXPECT_EQ(f.sequence, k);
      // Frames are split evenly over sections; for example, with 3 sections of 60 frames, k = 20
      // gives 20 * 3 / 60 = 1.
      const unsigned section = k * c.sections / o.frames;
      EXPECT_EQ(f.section, section);
      const bool firstOfSection = k == section * o.frames / c.sections;
      if (firstOfSection) {
        sectionAudio = f.audioBefore;
        sectionFirst = k;
      }
      // The last frame of every section but the final one must be intra; for example, with 3
      // sections, k = 19 qualifies because 20 == 1 * 60 / 3.
      const bool lastOfSection = k + 1 == (section + 1) * o.frames / c.sections;
      if (firstOfSection || (lastOfSection && section + 1 < c.sections)) {
        EXPECT_TRUE(f.intra);
      }
      if (f.intra) {
        EXPECT_EQ(f.colourMode, c.colour ? 2 : 0);
        EXPECT_EQ(f.widthCode, 32 / 8 - 1);
        // A colour recording adds 8 to the height field, so 16 becomes 24 and the code is 24 / 8 -
        // 1 = 2.
        EXPECT_EQ(f.heightCode, (c.colour ? 16 + 8 : 16) / 8 - 1);
        EXPECT_EQ(f.rateCode, c.rate == 7500 ? 1 : 2);
        const unsigned t = (23 * 3600 + 59 * 60 + 58 + k / 25) % 86400;
        EXPECT_EQ(f.hours * 3600 + f.minutes * 60 + f.seconds, t);
        EXPECT_EQ(f.extra, (std::array<uint8_t, 3>{24, 12, 26}));
        EXPECT_EQ(f.secondShift, 1);
      }
      // Audio follows the pictures at rate/25 samples each, a block at a time; each
      // section's audio is completed with silence before its mark.
      const long expected = static_cast<long>(k - sectionFirst) * perPicture;
      // The allowed drift is one picture's audio plus two 510-sample blocks, because audio is
      // written a block at a time and each section is padded with silence.
      EXPECT_LE(std::labs(static_cast<long>(f.audioBefore - sectionAudio) - expected),
                static_cast<long>(perPicture + 2 * 510));
    }
    EXPECT_GE(r.audioSamples, o.frames * perPicture);
    // The silence padding adds less than one 510-sample block per section.
    EXPECT_LT(r.audioSamples, o.frames * perPicture + c.sections * 510);
  }
}

TEST_F(MakerTest, FaultOptionsDoWhatTheySay) {
  MakerOptions o = base();
  o.dropFrames = {5, 6};
  o.badFrameCheck = {10, 33};
  o.badBlockCheck = 3;
  o.zeroBlocks = 2;
  o.unknownBlocks = 4;
  o.seed = 7;
  StandInCoder coder;
  MakeSummary summary;
  const auto r = make(o, coder, summary);
  // Frames 5 and 6 are dropped, leaving 58 frames plus the lead-in copy.
  ASSERT_EQ(r.frames.size(), o.frames - 2 + 1);
  EXPECT_EQ(r.badVideoBlocks, 3U);
  EXPECT_EQ(r.zeroBlocks, 2U);
  EXPECT_EQ(r.unknownBlocks, 4U);
  EXPECT_EQ(r.seekErrors, 0U);
  std::vector<unsigned> counters;
  for (std::size_t i = 1; i < r.frames.size(); ++i) {
    const auto& f = r.frames[i];
    EXPECT_EQ(f.sequence, i - 1);  // the sequence counts frames written
    counters.push_back(f.counter);
    // Only the frames with counters 10 and 33 were given a wrong check.
    EXPECT_EQ(f.checkOk, f.counter != 10 && f.counter != 33) << f.counter;
  }
  EXPECT_EQ(counters[4], 4U);
  EXPECT_EQ(counters[5], 7U);  // frames 5 and 6 are missing from the counter
  // Counter gaps are filled by repeats; frames lost to a bad check by the previous picture.
  EXPECT_EQ(summary.pictures, o.frames);
  // Only the frames actually written count here: 60 - 2 = 58.
  EXPECT_EQ(summary.sections.at(0).written, o.frames - 2);
}

TEST_F(MakerTest, AY4mFileGivesSizeAndPictureCount) {
  const auto y4m = dir_ / "in.y4m";
  {
    std::ofstream out(y4m, std::ios::binary);
    // A 24 × 16 mono stream of seven frames, each filled with the luma value 16 + 20 * f.
    out << "YUV4MPEG2 W24 H16 F25:1 Ip Cmono\n";
    for (int f = 0; f < 7; ++f) {
      out << "FRAME\n" << std::string(24 * 16, static_cast<char>(16 + 20 * f));
    }
  }
  MakerOptions o = base();
  // With size and frame count set to zero, all three values must come from the file.
  o.width = o.height = o.frames = 0;
  o.y4mPath = y4m.string();
  o.colour = false;
  StandInCoder coder;
  MakeSummary summary;
  const auto r = make(o, coder, summary);
  ASSERT_EQ(r.frames.size(), 7U + 1);
  EXPECT_EQ(r.frames[1].widthCode, 24 / 8 - 1);
  EXPECT_EQ(r.frames[1].heightCode, 16 / 8 - 1);
  o.width = 32;
  std::string error;
  // A width of 32 contradicts the file's 24, so the maker must refuse.
  EXPECT_FALSE(makeRecording(o, coder, summary, error));  // --size differs from the file
}

TEST_F(MakerTest, TruncateKeepsTheFirstBytes) {
  // The second value, 4608, is exactly nine 512-byte blocks.
  for (uint64_t keep : {1000ULL, 512ULL * 9}) {
    MakerOptions o = base();
    o.truncate = keep;
    StandInCoder coder;
    MakeSummary summary;
    std::string error;
    ASSERT_TRUE(makeRecording(o, coder, summary, error)) << error;
    EXPECT_EQ(std::filesystem::file_size(o.output), keep);
  }
}

TEST_F(MakerTest, DifferenceFramesWithAFillRunAreCodedAgainAsIntraFrames) {
  MakerOptions o = base();
  StandInCoder coder(true);
  MakeSummary summary;
  const auto r = make(o, coder, summary);
  EXPECT_GT(coder.fillRunsMade(), 0U);
  // Each difference frame that got a fill run is coded once more, so the reader sees only intra
  // frames.
  EXPECT_EQ(summary.recodedFrames, coder.fillRunsMade());
  ASSERT_EQ(r.frames.size(), o.frames + 1);
  for (const auto& f : r.frames) {
    EXPECT_TRUE(f.intra);
    EXPECT_TRUE(f.checkOk);
  }
}

// Decoded pictures carry the number of frames coded so far; the written sequence shows
// repeats for a dropped frame, the previous picture while a bad check stops the
// difference frames, and no repeats for a drop just before a section starts.
TEST_F(MakerTest, ReconstructionListsThePicturesAConverterShows) {
  MakerOptions o = base();
  o.frames = 16;
  o.intraEvery = 4;
  o.sections = 2;
  o.dropFrames = {2, 8};
  o.badFrameCheck = {5};
  o.reconPath = (dir_ / "recon.bgr").string();
  StandInCoder coder;
  MakeSummary summary;
  std::string error;
  ASSERT_TRUE(makeRecording(o, coder, summary, error)) << error;
  // Section 1 (frames 0..7): codes 1 2 _ 3 4 5(bad) 6 7(intra, last of the section);
  // section 2 (8..15): _ 8 9 ... 14
  const std::vector<uint8_t> expected = {1, 2, 3, 3, 4, 4, 4, 7, 8, 9, 10, 11, 12, 13, 14};
  const auto bytes = ostrel::testing::readAll(o.reconPath);
  // Each BGR picture of 32 × 16 takes 1536 bytes.
  const std::size_t pictureBytes = 32 * 16 * 3;
  ASSERT_EQ(bytes.size(), expected.size() * pictureBytes);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The first byte of each picture is the coder's call count at the moment that picture was
    // produced.
    EXPECT_EQ(bytes[i * pictureBytes], expected[i]) << i;
  }
  EXPECT_EQ(summary.pictures, expected.size());
  ASSERT_EQ(summary.sections.size(), 2U);
  EXPECT_EQ(summary.sections[0].pictures, 8U);
  // Section 2 has only 7 pictures because its dropped first frame gets no repeat.
  EXPECT_EQ(summary.sections[1].pictures, 7U);
  const auto manifest = ostrel::testing::readAll(o.reconPath + ".json");
  const std::string text(manifest.begin(), manifest.end());
  EXPECT_NE(text.find("\"pictures\": 15"), std::string::npos) << text;
  // The height field of a colour picture is 16 + 8.
  EXPECT_NE(text.find("\"heightField\": 24"), std::string::npos) << text;
}

TEST_F(MakerTest, RefusesOptionsItCannotHonour) {
  struct Case {
    const char* what;
    void (*change)(MakerOptions&);
  };
  const Case kCases[] = {
      {"size not a multiple of 8", [](MakerOptions& o) { o.width = 30; }},
      {"colour height field beyond 2048", [](MakerOptions& o) { o.height = 2048; }},
      {"rate", [](MakerOptions& o) { o.rate = 8000; }},
      {"drop beyond frames", [](MakerOptions& o) { o.dropFrames = {60}; }},
      {"whole section dropped",
       [](MakerOptions& o) {
         // With 60 sections over 60 frames, each section holds one frame, so dropping frame 7
         // would leave a section empty.
         o.sections = 60;
         o.dropFrames = {7};
       }},
      {"unknown pattern", [](MakerOptions& o) { o.pattern = "nope"; }},
      {"missing wav", [](MakerOptions& o) { o.wavPath = "/nonexistent.wav"; }},
      {"too many bad blocks", [](MakerOptions& o) { o.badBlockCheck = 100000; }},
  };
  for (const Case& c : kCases) {
    MakerOptions o = base();
    c.change(o);
    StandInCoder coder;
    MakeSummary summary;
    std::string error;
    // Each refusal must both return false and fill in the error text.
    EXPECT_FALSE(makeRecording(o, coder, summary, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace ostrel::mkrec
