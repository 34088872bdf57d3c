// The inverse wavelet stages and the colour conversion, on small hand-computed blocks, and the
// stages' walk over the block arrays of whole pictures.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "veltra.h"
#include "veltra_kernels.h"

namespace {

using Block = std::array<int16_t, VELTRA_BLOCK_COEFFICIENTS>;
using Macroblock = std::array<uint8_t, 64>;

// Starts from a zero block and stores each (index, value) pair; a repeated index keeps its last
// value.
Block blockWith(std::initializer_list<std::pair<int, int16_t>> values) {
  Block b{};
  for (const auto& [index, value] : values) {
    b[static_cast<std::size_t>(index)] = value;
  }
  return b;
}

// All three stages of one 8 x 8 luma block onto `plane` (which holds the previous picture).
void reconstructLuma(Block block, Macroblock& plane, unsigned shift1, unsigned shift2, int inter) {
  // Colour 0, null chroma and an 8 x 8 picture mean exactly one luma block; a failing ASSERT_EQ
  // returns from this helper only, so the test goes on.
  ASSERT_EQ(UnDoWaveletFirstStage(block.data(), nullptr, nullptr, 0, 8, 8), VELTRA_OK);
  ASSERT_EQ(UnDoWaveletSecondStage(block.data(), nullptr, nullptr, 0, 8, 8, shift1), VELTRA_OK);
  ASSERT_EQ(UnDoWaveletLastStageY(block.data(), plane.data(), 8, 8, shift2, inter), VELTRA_OK);
}

// DC 128 alone is mid-grey: with inter 0 it overwrites the 7s, and with inter 1 it is a zero
// difference that leaves the previous picture unchanged.
TEST(WaveletStages, FlatBlockIsMidGreyOrLeavesTheDifferencePlaneAlone) {
  Block flat{};
  flat[0] = 128;
  Macroblock intra;
  intra.fill(7);
  reconstructLuma(flat, intra, 3, 2, 0);
  for (uint8_t b : intra) {
    EXPECT_EQ(b, 128);
  }
  Macroblock previous;
  for (std::size_t i = 0; i < previous.size(); ++i) {
    previous[i] = static_cast<uint8_t>(i * 4 + 1);
  }
  Macroblock inter = previous;
  reconstructLuma(flat, inter, 3, 2, 1);
  EXPECT_EQ(inter, previous);
}

// Coefficient 1 splits the block into left and right halves (100 + 10 and 100 - 10), and
// coefficient 3 into diagonal quarters (250 + 20 saturates to 255, 250 - 20 is 230); both hold for
// every shift, even 40, so these level-three details are not scaled.
TEST(WaveletStages, LevelThreeDetailsSpreadOverQuarters) {
  for (unsigned shift : {0u, 1u, 5u, 16u, 40u}) {
    Macroblock plane{};
    reconstructLuma(blockWith({{0, 100}, {1, 10}}), plane, shift, shift + 1, 0);
    for (unsigned r = 0; r < 8; ++r) {
      for (unsigned c = 0; c < 8; ++c) {
        EXPECT_EQ(plane[r * 8 + c], c < 4 ? 110 : 90)
            << "shift " << shift << " at " << r << "," << c;
      }
    }
    reconstructLuma(blockWith({{0, 250}, {3, 20}}), plane, shift, shift, 0);
    for (unsigned r = 0; r < 8; ++r) {
      for (unsigned c = 0; c < 8; ++c) {
        const bool diagonal = (r < 4) == (c < 4);
        EXPECT_EQ(plane[r * 8 + c], diagonal ? 255 : 230) << r << "," << c;
      }
    }
  }
}

// Index 4 follows shift1 (3 << 2 = 12 gives 112), while indices 16 and 48 follow shift2 (3 << 3 =
// 24 gives 124, and index 48 with shifts 1, 2 gives 112, so shift1 skips it); shifts of 16 or more
// leave only the mean 100.
TEST(WaveletStages, SecondAndLastStagesScaleTheirDetailsByTheShift) {
  struct Case {
    int index;        // detail coefficient set to 3
    unsigned shift1;  // second stage
    unsigned shift2;  // last stage
    int topLeft;      // sample (0, 0) with mean 100
  };
  const Case cases[] = {
      {4, 0, 0, 103},  {4, 2, 0, 112},  {4, 15, 0, 0} /* 3 << 15 wraps to -32768 */,
      {4, 16, 0, 100}, {4, 31, 9, 100}, {16, 0, 0, 103},
      {16, 0, 3, 124}, {48, 1, 2, 112}, {48, 0, 16, 100},
  };
  for (const Case& c : cases) {
    Macroblock plane{};
    reconstructLuma(blockWith({{0, 100}, {c.index, 3}}), plane, c.shift1, c.shift2, 0);
    EXPECT_EQ(plane[0], c.topLeft)
        << "index " << c.index << " shifts " << c.shift1 << "," << c.shift2;
  }
}

// Only the last stage runs, with inter 1, on a low band of one value, so all 64 samples agree; 128
// is the zero difference (130 onto 50 gives 52), and sums wrap in 16 bits before saturating:
// -32768 turns positive and gives 255, 32767 onto 255 turns negative and gives 0.
TEST(WaveletStages, DifferenceIsAddedIn16BitsThenSaturated) {
  struct Case {
    int16_t sample;
    uint8_t old;
    uint8_t want;
  };
  const Case cases[] = {{0, 100, 0},      {255, 200, 255}, {130, 50, 52},
                        {-32768, 0, 255}, {32767, 255, 0}, {128, 0, 0}};
  for (const Case& c : cases) {
    Block block{};
    for (int i = 0; i < 16; ++i) {
      block[static_cast<std::size_t>(i)] = c.sample;  // a 4 x 4 low band of one value
    }
    Macroblock plane;
    plane.fill(c.old);
    ASSERT_EQ(UnDoWaveletLastStageY(block.data(), plane.data(), 8, 8, 0, 1), VELTRA_OK);
    EXPECT_EQ(plane[0], c.want) << c.sample << " onto " << int{c.old};
    EXPECT_EQ(plane[63], c.want);
  }
}

// Output row r, column c shows low-band entry (r / 2) * 4 + c; U's 7 at index 37 gives +14 on row
// 2 and -14 on row 3, and V's 1 at index 32 gives +2 and -2 on rows 0 and 1.
TEST(WaveletStages, ChromaIsAVerticalMergeIntoFourColumnsOfEightRows) {
  Block u{}, v{};
  for (int i = 0; i < 16; ++i) {
    u[static_cast<std::size_t>(i)] = static_cast<int16_t>(100 + i);
    v[static_cast<std::size_t>(i)] = 50;
  }
  u[32 + 5] = 7;  // row 1, column 1 of the vertical band
  u[16] = 99;     // unused bands
  u[48] = 99;
  v[32] = 1;
  std::array<uint8_t, 32> uPlane{}, vPlane{};
  ASSERT_EQ(UnDoWaveletLastStageCbCr(u.data(), v.data(), uPlane.data(), vPlane.data(), 8, 8, 1, 0),
            VELTRA_OK);
  for (unsigned r = 0; r < 8; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      int want = 100 + static_cast<int>((r / 2) * 4 + c);
      if (r / 2 == 1 && c == 1) {
        want += (r % 2 == 0) ? 14 : -14;
      }
      EXPECT_EQ(uPlane[r * 4 + c], want) << r << "," << c;
    }
  }
  EXPECT_EQ(vPlane[0], 52);
  EXPECT_EQ(vPlane[4], 48);
  EXPECT_EQ(vPlane[1], 50);
}

TEST(WaveletStages, ColourOtherThanOneLeavesChromaBlocksAlone) {
  for (int colour : {0, 2, -1}) {
    std::vector<Block> y(4, blockWith({{0, 9}, {1, 1}}));
    // Null chroma pointers: reading or writing them would fault.
    EXPECT_EQ(UnDoWaveletFirstStage(y[0].data(), nullptr, nullptr, colour, 16, 16), VELTRA_OK);
    EXPECT_EQ(UnDoWaveletSecondStage(y[0].data(), nullptr, nullptr, colour, 16, 16, 0), VELTRA_OK);
    // 10 at index 0 of the fourth block shows every Y block of the 16 x 16 picture was
    // transformed; the first stage turns 9 and 1 into 10 and 8, as the colour-1 check below shows.
    EXPECT_EQ(y[3][0], 10);
  }
  Block y = blockWith({{0, 9}, {1, 1}}), u = y, v = y;
  EXPECT_EQ(UnDoWaveletFirstStage(y.data(), u.data(), v.data(), 1, 8, 8), VELTRA_OK);
  EXPECT_EQ(u[1], 8);
  EXPECT_EQ(v[1], 8);
}

// The first two stages walk the three block arrays in stretches; on pictures of one block,
// of whole stretches and of a ragged last stretch, every block of every transformed array
// must come out as one pass of the plain kernel over the array gives it, and nothing else.
TEST(WaveletStages, FirstTwoStagesTransformEveryBlockOfTheArraysOnce) {
  struct Size {
    unsigned width, height;
  };
  // Pictures of 1, 64, 65, 90 and 176 blocks; the fixed seed makes the random data repeatable.
  const Size sizes[] = {{8, 8}, {512, 8}, {520, 8}, {72, 80}, {704, 16}};
  std::mt19937 rng(13);
  for (const Size& size : sizes) {
    for (int colour : {0, 1}) {
      const std::size_t blocks = (size.width / 8) * (size.height / 8);
      std::vector<int16_t> y(blocks * VELTRA_BLOCK_COEFFICIENTS);
      for (int16_t& c : y) {
        c = static_cast<int16_t>(rng());
      }
      // U is Y reversed and V is Y moved by one with 7 appended, so a block read from the wrong
      // array would show.
      std::vector<int16_t> u(y.rbegin(), y.rend()), v(y.begin() + 1, y.end());
      v.push_back(7);
      auto want = std::array{y, u, v};
      auto got = want;
      const auto& plain = veltra::scalarKernels();
      // For colour 0 only Y is transformed here, so U and V must come back untouched from the
      // library as well.
      for (std::size_t plane = 0; plane < (colour == 1 ? 3u : 1u); ++plane) {
        plain.firstStage(want[plane].data(), blocks);
        plain.secondStage(want[plane].data(), blocks, 3);
      }
      ASSERT_EQ(UnDoWaveletFirstStage(got[0].data(), got[1].data(), got[2].data(), colour,
                                      size.width, size.height),
                VELTRA_OK);
      ASSERT_EQ(UnDoWaveletSecondStage(got[0].data(), got[1].data(), got[2].data(), colour,
                                       size.width, size.height, 3),
                VELTRA_OK);
      for (std::size_t plane = 0; plane < 3; ++plane) {
        EXPECT_EQ(got[plane], want[plane])
            << size.width << " x " << size.height << " colour " << colour << " array " << plane;
      }
    }
  }
}

// The cases fit blue = Y + 2(U - 128), red = Y + (V - 128) and green = Y - (V - 128) - (U - 128) /
// 2, each clamped to 0..255: for 100, 60, 128 blue is 100 - 136, clamped to 0, and green is 100 +
// 34 = 134.
TEST(ColourConversion, StatedPixels) {
  struct Case {
    uint8_t y, u, v;
    uint8_t blue, green, red;
  };
  const Case cases[] = {
      {77, 128, 128, 77, 77, 77},   {100, 128, 200, 100, 28, 172},  {100, 60, 128, 0, 134, 100},
      {90, 127, 128, 88, 91, 90},   {250, 200, 128, 255, 214, 250}, {0, 0, 255, 0, 0, 127},
      {255, 255, 0, 255, 255, 127},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 64> y;
    std::array<uint8_t, 32> u, v;
    y.fill(c.y);
    u.fill(c.u);
    v.fill(c.v);
    // Blue, green, red and 0 for each of 64 pixels, then four 0xEE guard bytes that must stay
    // untouched.
    std::array<uint8_t, 64 * 4 + 4> out;
    out.fill(0xEE);
    ASSERT_EQ(YmCrCb2RGB(y.data(), u.data(), v.data(), out.data(), 8, 8), VELTRA_OK);
    for (std::size_t p = 0; p < 64; ++p) {
      EXPECT_EQ(out[4 * p + 0], c.blue) << int{c.y} << "," << int{c.u} << "," << int{c.v};
      EXPECT_EQ(out[4 * p + 1], c.green);
      EXPECT_EQ(out[4 * p + 2], c.red);
      EXPECT_EQ(out[4 * p + 3], 0);
    }
    EXPECT_EQ(out[256], 0xEE) << "wrote past 64 pixels";
  }
}

// Chroma has one U and V per pixel pair in each row, and Y equals the pixel index, so every pixel
// outside the changed pair must show its own index, which checks that rows come out in order.
TEST(ColourConversion, PairsShareChromaAndRowsStayInOrder) {
  std::array<uint8_t, 128> y{};
  std::array<uint8_t, 64> u, v;
  u.fill(128);
  v.fill(128);
  for (std::size_t i = 0; i < y.size(); ++i) {
    y[i] = static_cast<uint8_t>(i);
  }
  u[4 * 3 + 1] = 138;  // row 3 (stride 4 for W = 8), pair 1 -> pixels 2 and 3
  std::array<uint8_t, 8 * 16 * 4> out{};
  ASSERT_EQ(YmCrCb2RGB(y.data(), u.data(), v.data(), out.data(), 8, 16), VELTRA_OK);
  for (std::size_t p = 0; p < 128; ++p) {
    const bool shared = p == 3 * 8 + 2 || p == 3 * 8 + 3;
    // 138 is 10 above 128: blue gains 20 and green loses 5 on both pixels of the pair, while red
    // stays.
    EXPECT_EQ(out[4 * p], shared ? p + 20 : p) << p;
    EXPECT_EQ(out[4 * p + 1], shared ? p - 5 : p) << p;
    EXPECT_EQ(out[4 * p + 2], p) << p;
  }
}

}  // namespace
