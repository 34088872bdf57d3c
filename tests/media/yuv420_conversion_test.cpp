// The 4:2:0 conversion of the compressors' pictures: known colours give the studio-range
// values, odd sizes cover their last column and row, and the faster instruction set gives
// the plain build's bytes for random pictures and extreme fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../../media/src/posix/yuv420_conversion.h"

namespace ostrel {
namespace {

struct Converted {
  std::vector<std::uint8_t> y, cb, cr;
};

// Converts a width x height top-down picture; the planes get one byte of margin per row that
// must stay as it was ("dirty" 0xA5), so a kernel that writes beyond a row is caught.
Converted convert(Yuv420Converter converter, const std::vector<std::uint8_t>& bgr, int width,
                  int height) {
  const int chromaWidth = (width + 1) / 2;
  const int chromaHeight = (height + 1) / 2;
  Converted c;
  c.y.assign(static_cast<std::size_t>((width + 1) * height), 0xA5);
  c.cb.assign(static_cast<std::size_t>((chromaWidth + 1) * chromaHeight), 0xA5);
  c.cr.assign(c.cb.size(), 0xA5);
  std::vector<std::uint8_t> scratch(6 * static_cast<std::size_t>(width), 0x5A);
  converter(Bgr24Rows{bgr.data(), 3 * width, width, height},
            Yuv420Planes{c.y.data(), c.cb.data(), c.cr.data(), width + 1, chromaWidth + 1,
                         chromaWidth + 1},
            scratch.data());
  return c;
}

TEST(Yuv420Conversion, KnownColoursGiveStudioRangeValues) {
  struct Case {
    const char* name;
    std::uint8_t b, g, r;
    std::uint8_t y, cb, cr;
  };
  const Case cases[] = {
      {"black", 0, 0, 0, 16, 128, 128},  {"white", 255, 255, 255, 235, 128, 128},
      {"red", 0, 0, 255, 82, 90, 240},   {"green", 0, 255, 0, 144, 54, 34},
      {"blue", 255, 0, 0, 41, 240, 110}, {"grey", 128, 128, 128, 126, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bgr;
    for (int p = 0; p < 4 * 2; ++p) {
      bgr.insert(bgr.end(), {c.b, c.g, c.r});
    }
    const Converted out = convert(&convertBgr24ToYuv420Plain, bgr, 4, 2);
    for (int row = 0; row < 2; ++row) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(out.y[row * 5 + x], c.y);
      }
    }
    EXPECT_EQ(out.cb[0], c.cb);
    EXPECT_EQ(out.cb[1], c.cb);
    EXPECT_EQ(out.cr[0], c.cr);
    EXPECT_EQ(out.cr[1], c.cr);
  }
}

// A chroma sample is the mean of the pixels it covers: at an odd edge the last column or
// row alone, never a pixel outside the picture.
TEST(Yuv420Conversion, OddEdgesAverageOnlyTheirOwnPixels) {
  // 3 x 3: black everywhere but the last column and the last row, which are white.
  std::vector<std::uint8_t> bgr(3 * 3 * 3, 0);
  for (int row = 0; row < 3; ++row) {
    for (int x = 0; x < 3; ++x) {
      if (row == 2 || x == 2) {
        for (int k = 0; k < 3; ++k) {
          bgr[static_cast<std::size_t>((row * 3 + x) * 3 + k)] = 255;
        }
      }
    }
  }
  const Converted out = convert(&convertBgr24ToYuv420Plain, bgr, 3, 3);
  const Converted black =
      convert(&convertBgr24ToYuv420Plain, std::vector<std::uint8_t>(12, 0), 2, 2);
  EXPECT_EQ(out.y[0], 16);
  EXPECT_EQ(out.y[2], 235);
  EXPECT_EQ(out.y[4 * 2], 235);
  EXPECT_EQ(out.y[3], 0xA5);  // the margin after the first row
  // Top left block: all black. The others: all white.
  EXPECT_EQ(out.cb[0], black.cb[0]);
  for (const std::size_t at : {std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
    EXPECT_EQ(out.cb[at], 128) << at;
    EXPECT_EQ(out.cr[at], 128) << at;
  }
  EXPECT_EQ(out.cb[2], 0xA5);  // the margin after the first chroma row
}

TEST(Yuv420Conversion, FasterSetGivesThePlainBytes) {
  const Yuv420Converter faster = fasterYuv420Converter();
  if (faster == nullptr) {
    GTEST_SKIP() << "this processor has no faster set of the 4:2:0 conversion";
  }
  std::mt19937 random(20261213);
  enum class Fill { kRandom, kZero, kFull, kAlternating };
  struct Size {
    int width, height;
  };
  // Widths around the 16-pixel steps of the shuffles, odd ones among them; the picture size.
  const Size sizes[] = {{1, 1}, {15, 3}, {16, 2}, {17, 5}, {33, 4}, {47, 7}, {704, 576}};
  for (const Fill fill : {Fill::kRandom, Fill::kZero, Fill::kFull, Fill::kAlternating}) {
    for (const Size size : sizes) {
      SCOPED_TRACE("fill " + std::to_string(static_cast<int>(fill)) + ", " +
                   std::to_string(size.width) + " x " + std::to_string(size.height));
      std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(size.width * size.height));
      for (std::size_t i = 0; i < bgr.size(); ++i) {
        switch (fill) {
          case Fill::kRandom:
            bgr[i] = static_cast<std::uint8_t>(random());
            break;
          case Fill::kZero:
            bgr[i] = 0;
            break;
          case Fill::kFull:
            bgr[i] = 255;
            break;
          case Fill::kAlternating:
            bgr[i] = (i / 3 + i / (3 * static_cast<std::size_t>(size.width))) % 2 != 0 ? 255 : 0;
            break;
        }
      }
      const Converted plain = convert(&convertBgr24ToYuv420Plain, bgr, size.width, size.height);
      const Converted fast = convert(faster, bgr, size.width, size.height);
      EXPECT_EQ(fast.y, plain.y);
      EXPECT_EQ(fast.cb, plain.cb);
      EXPECT_EQ(fast.cr, plain.cr);
    }
  }
}

}  // namespace
}  // namespace ostrel
