// The block and trailer writer, checked against a reader written from the rules.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "block_rules_reader.h"
#include "mkrec/recording_builder.h"

namespace ostrel::mkrec {
namespace {

using testing::readByRules;

// The reader's own CRC must agree with the section mark's check byte, and the builder's crc8 must
// give the standard 1-Wire check value.
TEST(Crc8, MatchesTheOneWireCheckValueAndMarksSections) {
  constexpr std::string_view kText = "123456789";
  EXPECT_EQ(crc8({reinterpret_cast<const uint8_t*>(kText.data()), kText.size()}), 0xA1);
  const auto mark = sectionMarkBlock();
  EXPECT_EQ(mark[0], kSectionMarker);
  EXPECT_EQ(mark[kCheckOffset], testing::rulesCrc8(mark.data(), kCheckOffset));
}

// The counter is the low 8 bits of n and the sequence is n itself, so each frame the reader finds
// can be matched to its index. The stamp and size codes are fixed.
TrailerFields fieldsFor(bool intra, uint32_t n) {
  TrailerFields f;
  f.intra = intra;
  f.widthCode = 87;
  f.heightCode = 72;
  f.counter = static_cast<uint8_t>(n);
  f.sequence = n;
  f.stamp = {12, 34, 56, {1, 2, 3}};
  return f;
}

// Frame lengths from tiny (several frames within one block) to several blocks; every
// frame must be cut out exactly once, in order, with its own bytes, and the reader must
// never step a whole block back or test a byte beyond a payload.
TEST(RecordingBuilder, EveryFrameIsFoundWhereItLiesWhateverItsLength) {
  struct Case {
    std::size_t minLength, maxLength;
    unsigned frames;
  };
  // Lengths of 0..12 put several frames in one 510-byte payload, and 480..540 straddle one
  // payload. Lengths of 900..5000 span several blocks, and each case runs with four seeds.
  constexpr Case kCases[] = {{0, 12, 400}, {0, 600, 400}, {480, 540, 300}, {900, 5000, 120}};
  for (const Case& c : kCases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::mt19937 rng(seed);
      RecordingBuilder builder;
      std::vector<std::vector<uint8_t>> written;
      for (unsigned n = 0; n < c.frames; ++n) {
        std::vector<uint8_t> data(
            std::uniform_int_distribution<std::size_t>(c.minLength, c.maxLength)(rng));
        for (auto& b : data)
          b = static_cast<uint8_t>(rng() % 255);  // never 0xFF
        // Every seventh frame, starting with frame 0, is intra. The builder must accept every
        // frame, since no data byte is 0xFF.
        ASSERT_EQ(builder.appendFrame(data, fieldsFor(n % 7 == 0, n), false), FrameStatus::Written);
        written.push_back(data);
        // 620 bytes of audio after every third frame interleave audio blocks with the video. This
        // exercises frames that continue across audio blocks.
        if (n % 3 == 0)
          builder.appendAudio(std::vector<uint8_t>(620, 0x90));
      }
      builder.finish();
      const auto r = readByRules(builder.bytes());
      SCOPED_TRACE(::testing::Message()
                   << "lengths " << c.minLength << ".." << c.maxLength << " seed " << seed);
      ASSERT_EQ(r.frames.size(), written.size());
      // A seek error would mean the reader had to step back 510 bytes or more. A read beyond the
      // payload would mean a marker whose last byte lies outside its block.
      EXPECT_EQ(r.seekErrors, 0U);
      EXPECT_EQ(r.readsBeyondPayload, 0U);
      EXPECT_EQ(r.badVideoBlocks, 0U);
      for (std::size_t n = 0; n < written.size(); ++n) {
        const auto& f = r.frames[n];
        EXPECT_TRUE(f.checkOk) << n;
        EXPECT_EQ(f.intra, n % 7 == 0) << n;
        EXPECT_EQ(f.sequence, n) << n;
        // Short data is filled up to the minimum the length field allows.
        const std::size_t minData = f.intra ? 3 : 7;
        auto expected = written[n];
        if (expected.size() < minData)
          expected.resize(minData, 0);
        EXPECT_EQ(f.data, expected) << n;
      }
    }
  }
}

// Writes one intra frame with every field set, then one inter frame appended with the last
// argument true. The test expects that inter frame's check to fail in the reader.
TEST(RecordingBuilder, TrailerFieldsLieAtTheirOffsets) {
  RecordingBuilder builder;
  const std::vector<uint8_t> data(100, 0x11);
  TrailerFields f = fieldsFor(true, 200);
  f.colourMode = kColourModeColour;
  f.lastStageShiftCode = 3;
  f.secondStageShift = 1;
  f.rateCode = kRateCodeLow;
  ASSERT_EQ(builder.appendFrame(data, f, false), FrameStatus::Written);
  ASSERT_EQ(builder.appendFrame(data, fieldsFor(false, 201), true), FrameStatus::Written);
  builder.finish();
  const auto r = readByRules(builder.bytes());
  ASSERT_EQ(r.frames.size(), 2U);
  const auto& intra = r.frames[0];
  // The intra size is the 100 data bytes plus 24 field bytes, which is 124. The length field is
  // 124 - 27 = 97.
  EXPECT_EQ(intra.size, 100U + 24);
  EXPECT_EQ(intra.length, 100U + 24 - 27);
  // The reader sees kColourModeColour as 2 and kRateCodeLow as 1.
  EXPECT_EQ(intra.colourMode, 2);
  EXPECT_EQ(intra.widthCode, 87);
  EXPECT_EQ(intra.heightCode, 72);
  EXPECT_EQ(intra.lastShift, 3);
  EXPECT_EQ(intra.secondShift, 1);
  EXPECT_EQ(intra.hours, 12);
  EXPECT_EQ(intra.minutes, 34);
  EXPECT_EQ(intra.seconds, 56);
  EXPECT_EQ(intra.extra, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(intra.rateCode, 1);
  EXPECT_EQ(intra.counter, 200);
  EXPECT_TRUE(intra.checkOk);
  const auto& inter = r.frames[1];
  EXPECT_FALSE(inter.intra);
  EXPECT_EQ(inter.size, 100U + 8);
  EXPECT_EQ(inter.length, 100U + 8 - 15);
  EXPECT_EQ(inter.counter, 201);
  EXPECT_EQ(inter.sequence, 201U);
  EXPECT_FALSE(inter.checkOk);
}

// Six 0xFF bytes in a row are accepted, but seven, the fill run of a marker, are refused. A run at
// the very end of the data is refused too, and a record of kMaxRecordSize bytes is refused as too
// large. Only the first frame reaches the file.
TEST(RecordingBuilder, RefusesSevenFillBytesInARowAnywhereInTheRecord) {
  RecordingBuilder builder;
  std::vector<uint8_t> data(64, 0x10);
  std::fill_n(data.begin() + 20, 6, 0xFF);
  EXPECT_EQ(builder.appendFrame(data, fieldsFor(false, 1), false), FrameStatus::Written);
  data[26] = 0xFF;  // now seven
  EXPECT_EQ(builder.appendFrame(data, fieldsFor(false, 2), false), FrameStatus::FalseMarker);
  std::vector<uint8_t> tail(64, 0x10);
  std::fill(tail.end() - 7, tail.end(), 0xFF);  // a run that would reach the trailer
  EXPECT_EQ(builder.appendFrame(tail, fieldsFor(true, 3), false), FrameStatus::FalseMarker);
  std::vector<uint8_t> huge(RecordingBuilder::kMaxRecordSize, 0x10);
  EXPECT_EQ(builder.appendFrame(huge, fieldsFor(true, 4), false), FrameStatus::TooLarge);
  builder.finish();
  EXPECT_EQ(readByRules(builder.bytes()).frames.size(), 1U);
}

// The 50-byte frame fits one video block. The 100 queued audio bytes are written into one audio
// block before the mark, and the rest of that block is silence. The frame after the mark belongs
// to section 1.
TEST(RecordingBuilder, SectionMarkFollowsAWholeVideoBlockAndQueuedAudio) {
  RecordingBuilder builder;
  ASSERT_EQ(builder.appendFrame(std::vector<uint8_t>(50, 1), fieldsFor(true, 0), false),
            FrameStatus::Written);
  builder.appendAudio(std::vector<uint8_t>(100, 0x90));
  builder.endSection();
  ASSERT_EQ(builder.appendFrame(std::vector<uint8_t>(50, 1), fieldsFor(true, 1), false),
            FrameStatus::Written);
  builder.finish();
  const auto& bytes = builder.bytes();
  ASSERT_EQ(bytes.size() % kBlockSize, 0U);
  // video, audio (filled with silence), mark, video
  ASSERT_EQ(bytes.size(), 4 * kBlockSize);
  EXPECT_EQ(bytes[0], kVideoMarker);
  EXPECT_EQ(bytes[kBlockSize], kAudioMarker);
  // The first byte after the 100 audio bytes, past the type byte, must already be silence.
  EXPECT_EQ(bytes[kBlockSize + 1 + 100], kSilence);
  EXPECT_EQ(bytes[2 * kBlockSize], kSectionMarker);
  const auto r = readByRules(bytes);
  EXPECT_EQ(r.sectionMarks, 1U);
  ASSERT_EQ(r.frames.size(), 2U);
  EXPECT_EQ(r.frames[1].section, 1U);
}

}  // namespace
}  // namespace ostrel::mkrec
