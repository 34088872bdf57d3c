// UnDoStream: record layout, modes, chroma handling and the exact fetch extent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "reference_stream_decoder.h"
#include "veltra.h"
#include "veltra_kernels.h"
#include "veltra_test_support.h"

namespace {

using veltra_test::BitString;
using veltra_test::GuardedBuffer;
using Block = std::array<int16_t, VELTRA_BLOCK_COEFFICIENTS>;

constexpr int16_t kDirty = 0x5A5A;

Block dirtyBlock() {
  Block b;
  b.fill(kDirty);
  return b;
}

Block flatBlock() {
  Block b{};
  b[0] = 128;
  return b;
}

// A 44-bit one-macroblock luma frame with every kind of record in it.
BitString sampleRecord() {
  return BitString()
      .bits("100 101 0001 01100100")  // f = 4, mask 101 + nibble 0001, mean 100
      .bits("00 101 11111001")        // +1, -2, +7 for coefficients 1, 3, 7
      .bits("1 1000 0010 00")         // detail group 1: one code (+1) at index 20
      .bits("0 0");                   // detail groups 2 and 3 absent
}

// A luma record of mean `mean` with nothing else coded (17 bits).
BitString& flatRecord(BitString& s, unsigned mean) {
  return s.bits("000 000").value(mean, 8).bits("0 0 0");
}

TEST(UnDoStream, SampleRecordDecodesAndFetchesTwelveBytes) {
  const BitString s = sampleRecord();
  ASSERT_EQ(s.bitCount(), 44u);
  GuardedBuffer stream(s.bytes(12 - s.bytes().size()));
  ASSERT_EQ(stream.size(), 12u);
  Block y = dirtyBlock();
  ASSERT_EQ(UnDoStream(stream.data(), y.data(), nullptr, nullptr, 0, 0, 8, 8, 0), VELTRA_OK);
  Block expected{};
  expected[0] = 100;
  expected[1] = 1;
  expected[3] = -2;
  expected[7] = 7;
  expected[20] = 1;
  EXPECT_EQ(y, expected);
}

TEST(UnDoStreamDeathTest, ReaderFetchesTheWholeWordAfterTheLastUsedBit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 44 bits end in word 2: reads bytes 0..11, so an 8-byte buffer is overrun.
  {
    GuardedBuffer stream(sampleRecord().bytes());
    ASSERT_EQ(stream.size(), 6u);
    Block y{};
    EXPECT_DEATH(UnDoStream(stream.data(), y.data(), nullptr, nullptr, 0, 0, 8, 8, 0), "");
  }
  // A 32-bit frame whose last bit ends word 0 makes the reader take exactly one more word.
  BitString exact;
  exact.bits("000 001 10000000 101").bits("1 0000").bits("1 0000").bits("1 0000");
  ASSERT_EQ(exact.bitCount(), 32u);
  {
    GuardedBuffer stream(exact.bytes(4));
    Block y{};
    EXPECT_EQ(UnDoStream(stream.data(), y.data(), nullptr, nullptr, 0, 0, 8, 8, 0), VELTRA_OK);
    EXPECT_EQ(y[3], -2);
  }
  {
    GuardedBuffer stream(exact.bytes());
    Block y{};
    EXPECT_DEATH(UnDoStream(stream.data(), y.data(), nullptr, nullptr, 0, 0, 8, 8, 0), "");
  }
}

// One-macroblock records followed by a flat record of mean 0xA5 in the next macroblock:
// the second block shows that the first record consumed exactly its bits.
TEST(UnDoStream, RecordsConsumeExactlyTheirBits) {
  struct Case {
    const char* name;
    const char* bits;
    std::vector<std::pair<int, int16_t>> coefficients;  // index, value; others 0
  };
  const Case cases[] = {
      {"flat record of 17 bits", "000 000 10000000 0 0 0", {{0, 128}}},
      {"detail group present with f = 0 costs 5 bits", "000 000 00000111 1 0000 0 0", {{0, 7}}},
      {"sixteen 1 bits give -93", "000 100 00000001 1111111111111111 0 0 0", {{0, 1}, {1, -93}}},
      {"low nibbles in order 11..8, 7..4, 3..0",
       "111 000 1000 0100 0001 00000000 00 01 101 0 0 0",
       {{4, 1}, {9, -1}, {15, -2}}},
      {"detail nibbles tile order",
       "000 000 00000000 0 1 1111 1000 0000 0001 0001 100 101 00 0",
       {{32 + 0, 2}, {32 + 13, -2}, {32 + 15, 1}}},
  };
  for (const Case& c : cases) {
    BitString s;
    s.bits(c.bits);
    flatRecord(s, 0xA5);
    GuardedBuffer stream(s.bytes(VELTRA_STREAM_PADDING));
    std::array<Block, 2> y{dirtyBlock(), dirtyBlock()};
    ASSERT_EQ(UnDoStream(stream.data(), y[0].data(), nullptr, nullptr, 0, 0, 16, 8, 0), VELTRA_OK);
    Block expected{};
    for (const auto& [index, value] : c.coefficients) {
      expected[static_cast<std::size_t>(index)] = value;
    }
    EXPECT_EQ(y[0], expected) << c.name;
    Block next{};
    next[0] = 0xA5;
    EXPECT_EQ(y[1], next) << c.name;
  }
}

TEST(UnDoStream, ModeOneWithEveryFlagZeroGivesFlatBlocksEvenForDiscardedChroma) {
  // 16 x 16: four macroblocks, four 0 bits.
  GuardedBuffer stream(std::vector<uint8_t>(8, 0));
  std::array<Block, 4> y, u, v;
  y.fill(dirtyBlock());
  u.fill(dirtyBlock());
  v.fill(dirtyBlock());
  ASSERT_EQ(UnDoStream(stream.data(), y[0].data(), u[0].data(), v[0].data(), 1, 0, 16, 16, 1),
            VELTRA_OK);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(y[i], flatBlock()) << i;
    EXPECT_EQ(u[i], flatBlock()) << i;
    EXPECT_EQ(v[i], flatBlock()) << i;
  }
}

TEST(UnDoStream, ModeOneCodedFlagReadsTheRecord) {
  BitString s;
  s.bits("0 1");
  flatRecord(s, 0x33);
  s.bits("0");
  GuardedBuffer stream(s.bytes(VELTRA_STREAM_PADDING));
  std::array<Block, 3> y{dirtyBlock(), dirtyBlock(), dirtyBlock()};
  ASSERT_EQ(UnDoStream(stream.data(), y[0].data(), nullptr, nullptr, 0, 0, 24, 8, 1), VELTRA_OK);
  Block coded{};
  coded[0] = 0x33;
  EXPECT_EQ(y[0], flatBlock());
  EXPECT_EQ(y[1], coded);
  EXPECT_EQ(y[2], flatBlock());
}

// Two colour macroblocks: chroma records with content, then a second luma record.
BitString twoColourMacroblocks() {
  BitString s;
  flatRecord(s, 10);
  s.bits("000 100 00010100 00 1 1000 1000 101");  // U: mean 20, coeff 1 = +1, index 32 = -2
  s.bits("000 000 00011110 0");                   // V: mean 30, no detail
  flatRecord(s, 11);
  s.bits("000 000 00010101 0");  // U
  s.bits("000 000 00011111 0");  // V
  return s;
}

TEST(UnDoStream, DiscardedChromaIsParsedButNotWritten) {
  GuardedBuffer stream(twoColourMacroblocks().bytes(VELTRA_STREAM_PADDING));
  std::array<Block, 2> y{dirtyBlock(), dirtyBlock()}, u{dirtyBlock(), dirtyBlock()},
      v{dirtyBlock(), dirtyBlock()};
  for (int storeChroma : {0, 2, -1}) {
    ASSERT_EQ(
        UnDoStream(stream.data(), y[0].data(), u[0].data(), v[0].data(), 1, storeChroma, 16, 8, 0),
        VELTRA_OK);
    EXPECT_EQ(y[0][0], 10);
    EXPECT_EQ(y[1][0], 11) << "chroma bits of the first macroblock were not consumed";
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(u[i], dirtyBlock());
      EXPECT_EQ(v[i], dirtyBlock());
    }
  }
}

TEST(UnDoStream, StoredChromaWritesOnlyTheLowAndVerticalGroups) {
  GuardedBuffer stream(twoColourMacroblocks().bytes(VELTRA_STREAM_PADDING));
  std::array<Block, 2> y{dirtyBlock(), dirtyBlock()}, u{dirtyBlock(), dirtyBlock()},
      v{dirtyBlock(), dirtyBlock()};
  ASSERT_EQ(UnDoStream(stream.data(), y[0].data(), u[0].data(), v[0].data(), 1, 1, 16, 8, 0),
            VELTRA_OK);
  auto expectChroma = [](const Block& b, int16_t mean, int16_t first, int16_t vertical) {
    for (std::size_t i = 0; i < VELTRA_BLOCK_COEFFICIENTS; ++i) {
      int16_t want = 0;
      if ((i >= 16 && i < 32) || i >= 48) {
        want = kDirty;
      } else if (i == 0) {
        want = mean;
      } else if (i == 1) {
        want = first;
      } else if (i == 32) {
        want = vertical;
      }
      EXPECT_EQ(b[i], want) << "index " << i;
    }
  };
  expectChroma(u[0], 20, 1, -2);
  expectChroma(v[0], 30, 0, 0);
  expectChroma(u[1], 21, 0, 0);
  expectChroma(v[1], 31, 0, 0);
  EXPECT_EQ(y[1][0], 11);
}

// All 1 bits are the longest record there is: every flag, nibble and mask bit set, every
// code sixteen bits long (-93). The documented bound holds, and is nearly tight.
TEST(UnDoStreamDeathTest, AllOnesFrameStaysInsideTheDocumentedWorstCase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::size_t bound = VELTRA_MAX_STREAM_BYTES(8u, 8u);
  std::vector<uint8_t> ones(bound, 0xFF);
  {
    GuardedBuffer stream(ones);
    Block y{}, u{}, v{};
    ASSERT_EQ(UnDoStream(stream.data(), y.data(), u.data(), v.data(), 1, 1, 8, 8, 1), VELTRA_OK);
    EXPECT_EQ(y[0], 255);
    for (std::size_t i = 1; i < VELTRA_BLOCK_COEFFICIENTS; ++i) {
      EXPECT_EQ(y[i], -93) << i;
    }
    EXPECT_EQ(u[47], -93);
    EXPECT_EQ(v[32], -93);
  }
  // 2184 bits end in the word at bytes 272..275; the reader then takes bytes 276..279.
  ones.resize(VELTRA_MAX_MACROBLOCK_BITS / 8 + 6);
  GuardedBuffer tooShort(ones);
  Block y{}, u{}, v{};
  EXPECT_DEATH(UnDoStream(tooShort.data(), y.data(), u.data(), v.data(), 1, 1, 8, 8, 1), "");
}

// Any bit string stays inside a buffer of the documented worst-case size (the guard page
// after it faults on the first byte beyond).
TEST(UnDoStream, RandomStreamsStayInsideTheDocumentedBuffer) {
  std::mt19937 rng(704);
  for (int run = 0; run < 300; ++run) {
    const unsigned width = 8 * (1 + rng() % 6), height = 8 * (1 + rng() % 6);
    const int colour = static_cast<int>(rng() % 2), storeChroma = static_cast<int>(rng() % 3);
    const int mode = static_cast<int>(rng() % 2);
    // Mostly 1 bits make long records; mostly random bits make every kind of record.
    const uint32_t bias = run % 2 ? 0xFFFFFFFFu : 0u;
    std::vector<uint8_t> bytes(VELTRA_MAX_STREAM_BYTES(width, height));
    for (uint8_t& b : bytes) {
      b = static_cast<uint8_t>(rng() | (bias & rng()));
    }
    GuardedBuffer stream(bytes);
    const std::size_t blocks = (width / 8) * (height / 8) * VELTRA_BLOCK_COEFFICIENTS;
    std::vector<int16_t> y(blocks), u(blocks), v(blocks);
    ASSERT_EQ(UnDoStream(stream.data(), y.data(), u.data(), v.data(), colour, storeChroma, width,
                         height, mode),
              VELTRA_OK);
  }
}

// Bits that are 1 with probability `ones` (0 to 1): few 1 bits make short records with many
// 2-bit codes, many make long codes and full masks.
std::vector<uint8_t> biasedBits(std::mt19937& rng, std::size_t bytes, double ones) {
  std::bernoulli_distribution bit(ones);
  std::vector<uint8_t> out(bytes);
  for (uint8_t& b : out) {
    for (int i = 0; i < 8; ++i) {
      b = static_cast<uint8_t>((b << 1) | (bit(rng) ? 1 : 0));
    }
  }
  return out;
}

// Each kernel set brings its own parser (the AVX2 one places values by byte shuffles); every
// one runs the comparison below.
class UnDoStreamOnEachSet : public ::testing::TestWithParam<veltra::KernelSet> {
 protected:
  void SetUp() override {
    if (!veltra::selectKernels(GetParam())) {
      GTEST_SKIP() << "no " << veltra_test::kernelSetName(GetParam())
                   << " kernels here (not in this build, or the processor lacks them)";
    }
  }
  void TearDown() override { veltra::selectKernels(kDefaultSet); }

  const veltra::KernelSet kDefaultSet = veltra::activeKernels();
};

// The library against the plain word-by-word parser on random streams of every kind and
// size up to a whole picture: the same coefficients, and no byte read beyond those the plain
// parser reads (the stream ends right there, at a page that faults).
TEST_P(UnDoStreamOnEachSet, MatchesThePlainParserAndReadsNoByteMore) {
  std::mt19937 rng(20261212);
  struct Size {
    unsigned width, height;
  };
  std::vector<Size> sizes = {{352, 288}, {8, 8}, {16, 8}, {8, 24}, {32, 32}, {704, 8}};
  for (int i = 0; i < 40; ++i) {
    sizes.push_back(
        {8 * (1 + static_cast<unsigned>(rng() % 40)), 8 * (1 + static_cast<unsigned>(rng() % 12))});
  }
  const double densities[] = {0.02, 0.15, 0.3, 0.5, 0.7, 0.95};
  int run = 0;
  for (const Size& size : sizes) {
    for (double ones : densities) {
      const int mode = run % 2, colour = (run / 2) % 2, storeChroma = static_cast<int>(rng() % 3);
      ++run;
      const std::size_t values = std::size_t{size.width} * size.height;
      const auto bytes = biasedBits(rng, VELTRA_MAX_STREAM_BYTES(size.width, size.height), ones);
      std::vector<int16_t> want(3 * values, kDirty);
      const std::size_t read = veltra_test::ReferenceStreamDecoder::decode(
          bytes.data(), want.data(), want.data() + values, want.data() + 2 * values, colour,
          storeChroma, size.width, size.height, mode);
      GuardedBuffer stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + read));
      std::vector<int16_t> got(3 * values, kDirty);
      ASSERT_EQ(UnDoStream(stream.data(), got.data(), got.data() + values, got.data() + 2 * values,
                           colour, storeChroma, size.width, size.height, mode),
                VELTRA_OK);
      const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
      ASSERT_TRUE(diff.first == want.end())
          << size.width << " x " << size.height << " mode " << mode << " colour " << colour
          << " store " << storeChroma << " density " << ones << ": first difference at value "
          << (diff.first - want.begin()) << ", want " << *diff.first << ", got " << *diff.second;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, UnDoStreamOnEachSet,
                         ::testing::Values(veltra::KernelSet::Scalar, veltra::KernelSet::Sse2,
                                           veltra::KernelSet::Avx2),
                         [](const ::testing::TestParamInfo<veltra::KernelSet>& param) {
                           return std::string(veltra_test::kernelSetName(param.param));
                         });

TEST(UnDoStream, UnknownModeWritesNothingAndReadsOnlyTheFirstWord) {
  GuardedBuffer stream(std::vector<uint8_t>(4, 0xFF));
  Block y = dirtyBlock(), u = dirtyBlock(), v = dirtyBlock();
  for (int mode : {2, -1, 7}) {
    EXPECT_EQ(UnDoStream(stream.data(), y.data(), u.data(), v.data(), 1, 1, 8, 8, mode), VELTRA_OK);
  }
  EXPECT_EQ(y, dirtyBlock());
  EXPECT_EQ(u, dirtyBlock());
  EXPECT_EQ(v, dirtyBlock());
}

}  // namespace
