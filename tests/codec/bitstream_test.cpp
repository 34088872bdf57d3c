// The encoder's bit level: the writer, the value codes, the block records and the
// quantiser onto the code set, each checked against the real decoder where it can be.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "block_coder.h"
#include "codec/bit_writer.h"
#include "codec/code_set.h"
#include "codec/encoder.h"
#include "veltra.h"

namespace ostrel::codec {
namespace {

// The one-macroblock luma frame of 44 bits: mask for coefficients 1, 3, 7, mean 100,
// codes +1, -2, +7, then detail group 1 with coefficient 20 = +1, groups 2 and 3 absent.
const std::vector<std::string> kSampleRecordBits = {
    "100", "101", "0001", "01100100", "00", "101", "11111001", "1", "1000", "0010", "00", "0", "0"};
const std::vector<uint8_t> kSampleRecordBytes = {0x94, 0x59, 0x0B, 0xF3, 0x82, 0x00};
constexpr std::size_t kSampleRecordBitCount = 44;

std::vector<int16_t> sampleBlock() {
  std::vector<int16_t> block(64, 0);
  block[0] = 100;
  block[1] = 1;
  block[3] = -2;
  block[7] = 7;
  block[20] = 1;
  return block;
}

void putBitString(BitWriter& writer, const std::string& bits) {
  for (char bit : bits) {
    writer.put(bit == '1' ? 1u : 0u, 1);
  }
}

// Runs UnDoStream on `bytes` as a luma frame of W x H in the given mode.
std::vector<int16_t> decodeBlocks(std::vector<uint8_t> bytes, unsigned w, unsigned h, int mode) {
  bytes.resize(bytes.size() + 8, 0);
  std::vector<int16_t> blocks(static_cast<std::size_t>(w) * h, 0x5555);
  EXPECT_EQ(UnDoStream(bytes.data(), blocks.data(), nullptr, nullptr, 0, 0, w, h, mode), 0);
  return blocks;
}

TEST(BitWriter, WritesTheSampleRecordBitForBit) {
  BitWriter writer;
  for (const std::string& bits : kSampleRecordBits) {
    putBitString(writer, bits);
  }
  EXPECT_EQ(writer.bitCount(), kSampleRecordBitCount);
  EXPECT_EQ(writer.bytes(), kSampleRecordBytes);

  // Multi-bit puts of mixed widths give the same bytes as single bits.
  BitWriter wide;
  for (const std::string& bits : kSampleRecordBits) {
    wide.put(static_cast<uint32_t>(std::stoul(bits, nullptr, 2)),
             static_cast<unsigned>(bits.size()));
  }
  EXPECT_EQ(wide.bytes(), kSampleRecordBytes);
  wide.put(0xFFFFFFFFu, 32);
  EXPECT_EQ(wide.bitCount(), kSampleRecordBitCount + 32);
  EXPECT_EQ(wide.bytes().back(), 0xF0);
}

TEST(BlockRecord, SampleBlockIsWrittenAsTheSampleRecord) {
  const std::vector<int16_t> block = sampleBlock();
  BitWriter writer;
  writeRecord(writer, block.data(), Component::Luma);
  EXPECT_EQ(writer.bitCount(), kSampleRecordBitCount);
  EXPECT_EQ(writer.bytes(), kSampleRecordBytes);
  BitCounter counter;
  writeRecord(counter, block.data(), Component::Luma);
  EXPECT_EQ(counter.bitCount(), kSampleRecordBitCount);
}

TEST(BlockRecord, EncoderCodesTheDecodedSampleRecordBackIntoIt) {
  // Decode the sample record with level-2 and level-1 shifts 0, then encode the picture:
  // an exact inverse gives the same 44 bits.
  std::vector<uint8_t> stream = kSampleRecordBytes;
  stream.resize(stream.size() + 8, 0);
  std::vector<int16_t> block(64);
  std::vector<uint8_t> y(64);
  ASSERT_EQ(UnDoStream(stream.data(), block.data(), nullptr, nullptr, 0, 0, 8, 8, 0), 0);
  ASSERT_EQ(UnDoWaveletFirstStage(block.data(), nullptr, nullptr, 0, 8, 8), 0);
  ASSERT_EQ(UnDoWaveletSecondStage(block.data(), nullptr, nullptr, 0, 8, 8, 0), 0);
  ASSERT_EQ(UnDoWaveletLastStageY(block.data(), y.data(), 8, 8, lastStageShift(254), 0), 0);

  auto encoder = Encoder::create(
      {.width = 8, .height = 8, .colour = false, .secondStageShift = 0, .lastStageShiftCode = 254});
  ASSERT_TRUE(encoder);
  const auto frame = encoder->encode(Planes{y, {}, {}}, FrameType::Intra);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->bitCount, kSampleRecordBitCount);
  EXPECT_EQ(frame->bytes, kSampleRecordBytes);
  EXPECT_EQ(encoder->reconstruction().y, y);
}

TEST(CodeSet, EveryCodeDecodesToItsValueAndNothingElseHasOne) {
  int codes = 0;
  for (int value = -kMaxCodeMagnitude - 3; value <= kMaxCodeMagnitude + 3; ++value) {
    const int m = std::abs(value);
    const bool expected = (m >= 1 && m <= 15) || (m >= 16 && m <= 30 && m % 2 == 0) ||
                          (m >= 33 && m <= 93 && (m - 33) % 4 == 0);
    ASSERT_EQ(hasCode(value), expected) << value;
    if (!expected) {
      EXPECT_EQ(codeWord(value).length, 0u);
      continue;
    }
    ++codes;
    // A low group carrying the value as coefficient 1 and a detail group carrying it at
    // the last position of its order (index 16 + 15), decoded by the real decoder.
    std::vector<int16_t> block(64, 0);
    block[0] = 128;
    block[1] = static_cast<int16_t>(value);
    block[31] = static_cast<int16_t>(-value);
    BitWriter writer;
    writeRecord(writer, block.data(), Component::Luma);
    EXPECT_EQ(decodeBlocks(writer.bytes(), 8, 8, 0), block) << value;
  }
  EXPECT_EQ(codes, 78);
}

TEST(CodeSet, CodesOfTheDocumentedExamples) {
  struct Case {
    int value;
    const char* bits;
  };
  const Case cases[] = {{1, "00"},
                        {-1, "01"},
                        {-2, "101"},
                        {7, "11111001"},
                        {-30, "111111111101111"},
                        {65, "1111111111110000"},
                        {-93, "1111111111111111"}};
  for (const Case& c : cases) {
    const CodeWord word = codeWord(c.value);
    const std::string bits(c.bits);
    EXPECT_EQ(word.length, bits.size()) << c.value;
    EXPECT_EQ(word.bits, std::stoul(bits, nullptr, 2)) << c.value;
  }
}

TEST(Quantiser, MapsToTheNearestValueWithACodeTiesToTheShorter) {
  struct Case {
    double value;
    unsigned shift;
    int deadZone;
    int expected;
  };
  const Case cases[] = {
      {0.49, 0, 0, 0},
      {0.5, 0, 0, 0},
      {0.51, 0, 0, 1},
      {-0.51, 0, 0, -1},
      {15.5, 0, 0, 15},
      {15.6, 0, 0, 16},
      {17.0, 0, 0, 16},
      {17.1, 0, 0, 18},
      {31.0, 0, 0, 30},
      {32.0, 0, 0, 33},
      {-32.0, 0, 0, -33},
      {63.0, 0, 0, 61},
      {63.5, 0, 0, 65},
      {93.0, 0, 0, 93},
      {400.0, 0, 0, 93},
      {-1e6, 0, 0, -93},
      // Values are in pixel units; the band's shift divides them first.
      {62.0, 1, 0, 30},
      {12.0, 2, 0, 3},
      {14.1, 2, 0, 4},
      {100.0, 3, 0, 12},
      // The dead zone zeroes magnitudes of at most deadZone coded steps.
      {2.0, 0, 2, 0},
      {2.1, 0, 2, 2},
      {-8.0, 2, 2, 0},
      {-8.5, 2, 2, -2},
      // Large shifts: only what stays inside 16 bits after the decoder's scaling.
      {1e6, 9, 0, 61},
      {1e6, 10, 0, 30},
      {1e6, 14, 0, 1},
      {1e6, 15, 0, 0},
      {1e6, 16, 0, 0},
      {1e6, 200, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quantiseDetail(c.value, c.shift, c.deadZone), c.expected)
        << c.value << " shift " << c.shift << " dead zone " << c.deadZone;
  }
}

TEST(Quantiser, NoValueWithACodeIsNearerThanTheChosenOne) {
  for (double x = -100.0; x <= 100.0; x += 0.125) {
    const int q = nearestCodeValue(x);
    EXPECT_TRUE(q == 0 || hasCode(q)) << x;
    for (int other = -kMaxCodeMagnitude; other <= kMaxCodeMagnitude; ++other) {
      if (other == 0 || hasCode(other)) {
        EXPECT_LE(std::fabs(x - q), std::fabs(x - other)) << x << " chose " << q;
      }
    }
  }
}

}  // namespace
}  // namespace ostrel::codec
