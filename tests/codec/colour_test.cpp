// Conversion of 24-bit pictures to the encoder's planes, judged through the decoder's own
// colour conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "codec/colour.h"

namespace ostrel::codec {
namespace {

// The width is even, so every row splits into pixel pairs. Each pair shares one u and one v
// sample.
constexpr unsigned kWidth = 16;
constexpr unsigned kHeight = 8;
// Three bytes per pixel and no row padding.
constexpr std::size_t kStride = 3 * kWidth;

std::vector<uint8_t> roundTrip(const std::vector<uint8_t>& rgb, PixelOrder order) {
  Planes planes;
  // EXPECT_TRUE failures do not stop the test, so roundTrip still returns its buffer when a
  // conversion is refused.
  EXPECT_TRUE(planesFromPicture({rgb.data(), kWidth, kHeight, kStride, order}, planes));
  std::vector<uint8_t> out(rgb.size());
  EXPECT_TRUE(pictureFromPlanes(planes, kWidth, kHeight, order, out.data(), kStride));
  return out;
}

int maxChannelError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The bytes are promoted to int before subtracting, so a negative difference does not wrap
    // before std::abs.
    worst = std::max(worst, std::abs(a[i] - b[i]));
  }
  return worst;
}

TEST(PictureConversion, GreyPicturesSurviveExactlyInEitherByteOrder) {
  std::mt19937 random(3);
  std::vector<uint8_t> rgb(kStride * kHeight);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    // The fixed mt19937 seeds make every run see the same picture. The cast keeps only the low
    // byte of each draw.
    rgb[i] = rgb[i + 1] = rgb[i + 2] = static_cast<uint8_t>(random());
  }
  EXPECT_EQ(roundTrip(rgb, PixelOrder::Rgb), rgb);
  EXPECT_EQ(roundTrip(rgb, PixelOrder::Bgr), rgb);
}

TEST(PictureConversion, ByteOrderOnlySwapsRedAndBlue) {
  std::mt19937 random(4);
  std::vector<uint8_t> rgb(kStride * kHeight);
  for (uint8_t& b : rgb) {
    b = static_cast<uint8_t>(random());
  }
  std::vector<uint8_t> bgr = rgb;
  // Swapping bytes 0 and 2 of each pixel and declaring the Bgr order must give the same planes as
  // the Rgb source.
  for (std::size_t i = 0; i < bgr.size(); i += 3) {
    std::swap(bgr[i], bgr[i + 2]);
  }
  Planes fromRgb;
  Planes fromBgr;
  ASSERT_TRUE(planesFromPicture({rgb.data(), kWidth, kHeight, kStride, PixelOrder::Rgb}, fromRgb));
  ASSERT_TRUE(planesFromPicture({bgr.data(), kWidth, kHeight, kStride, PixelOrder::Bgr}, fromBgr));
  EXPECT_EQ(fromRgb.y, fromBgr.y);
  EXPECT_EQ(fromRgb.u, fromBgr.u);
  EXPECT_EQ(fromRgb.v, fromBgr.v);
}

TEST(PictureConversion, ColoursSharedByAPixelPairComeBackWithinOneLevel) {
  // Mid-range colours, so that no channel of the decoder's conversion saturates.
  std::mt19937 random(5);
  std::vector<uint8_t> rgb(kStride * kHeight);
  // The picture holds rgb.size() / 6 = 384 / 6 = 64 pairs. Because kStride = 48 is a multiple of
  // 6, no pair crosses a row. Both pixels of a pair get one colour that the shared chroma sample
  // can carry.
  for (std::size_t pair = 0; pair < rgb.size() / 6; ++pair) {
    const uint8_t colour[3] = {static_cast<uint8_t>(64 + random() % 128),
                               static_cast<uint8_t>(64 + random() % 128),
                               static_cast<uint8_t>(64 + random() % 128)};
    std::copy(colour, colour + 3, &rgb[pair * 6]);
    std::copy(colour, colour + 3, &rgb[pair * 6 + 3]);
  }
  EXPECT_LE(maxChannelError(rgb, roundTrip(rgb, PixelOrder::Rgb)), 1);
}

// Checks that the chosen samples are locally optimal. Moving one luma sample of a pair, or its u
// or v sample, up or down by one must not lower that pair's summed squared channel error.
TEST(PictureConversion, NoSingleStepOfAnySampleWouldBringAPairCloser) {
  std::mt19937 random(6);
  std::vector<uint8_t> rgb(kStride * kHeight);
  for (uint8_t& b : rgb) {
    b = static_cast<uint8_t>(random());
  }
  Planes planes;
  ASSERT_TRUE(planesFromPicture({rgb.data(), kWidth, kHeight, kStride, PixelOrder::Rgb}, planes));
  // pairError converts the whole picture on every call but adds up only the six bytes of one pair.
  const auto pairError = [&](const Planes& p, std::size_t row, std::size_t pair) {
    std::vector<uint8_t> out(rgb.size());
    EXPECT_TRUE(pictureFromPlanes(p, kWidth, kHeight, PixelOrder::Rgb, out.data(), kStride));
    int error = 0;
    for (std::size_t i = row * kStride + pair * 6; i < row * kStride + pair * 6 + 6; ++i) {
      error += (out[i] - rgb[i]) * (out[i] - rgb[i]);
    }
    return error;
  };
  for (std::size_t row = 0; row < kHeight; ++row) {
    for (std::size_t pair = 0; pair < kWidth / 2; ++pair) {
      const int chosen = pairError(planes, row, pair);
      // Luma has one sample per pixel; chroma has one per pixel pair in every row. For example,
      // row 1, pair 3 uses y[22], y[23], u[11] and v[11].
      uint8_t* samples[4] = {
          &planes.y[row * kWidth + 2 * pair], &planes.y[row * kWidth + 2 * pair + 1],
          &planes.u[row * kWidth / 2 + pair], &planes.v[row * kWidth / 2 + pair]};
      for (uint8_t* sample : samples) {
        for (int step : {-1, 1}) {
          const int moved = *sample + step;
          // A step that would leave 0..255 is skipped, not clamped.
          if (moved < 0 || moved > 255) {
            continue;
          }
          // The old value is restored afterwards, so each trial step is measured against the
          // encoder's own choice for every other sample.
          const uint8_t kept = *sample;
          *sample = static_cast<uint8_t>(moved);
          EXPECT_GE(pairError(planes, row, pair), chosen) << "row " << row << " pair " << pair;
          *sample = kept;
        }
      }
    }
  }
}

TEST(PictureConversion, GreyPlaneIsTheRoundedChannelMean) {
  // Means: (10 + 20 + 31) / 3 = 20.33 gives 20, and (1 + 1 + 0) / 3 = 0.67 gives 1. A mean does
  // not depend on byte order, so Bgr makes no difference here.
  const std::vector<uint8_t> rgb = {0, 0, 0, 255, 255, 255, 10, 20, 31, 1, 1, 0};
  Planes planes;
  ASSERT_TRUE(greyPlaneFromPicture({rgb.data(), 4, 1, 12, PixelOrder::Bgr}, planes));
  EXPECT_EQ(planes.y, (std::vector<uint8_t>{0, 255, 20, 1}));
  EXPECT_TRUE(planes.u.empty());
  EXPECT_TRUE(planes.v.empty());
}

TEST(PictureConversion, RefusesUnusablePictures) {
  const std::vector<uint8_t> rgb(kStride * kHeight, 0);
  struct Case {
    PictureView view;
    bool colourAccepts;
    bool greyAccepts;
  };
  // The cases refused are a null data pointer, a zero width, a zero height and a stride shorter
  // than three bytes per pixel. An odd width has no complete pixel pairs, so only the colour
  // conversion refuses it.
  const Case cases[] = {
      {{nullptr, kWidth, kHeight, kStride, PixelOrder::Rgb}, false, false},
      {{rgb.data(), 0, kHeight, kStride, PixelOrder::Rgb}, false, false},
      {{rgb.data(), kWidth, 0, kStride, PixelOrder::Rgb}, false, false},
      {{rgb.data(), kWidth, kHeight, kStride - 1, PixelOrder::Rgb}, false, false},
      {{rgb.data(), kWidth - 1, kHeight, kStride, PixelOrder::Rgb}, false, true},  // odd width
  };
  for (const Case& c : cases) {
    // The planes are filled with 77 beforehand, so the check below catches a refusing call that
    // wrote into them anyway.
    Planes planes = makePlanes(8, 8, true, 77);
    EXPECT_EQ(planesFromPicture(c.view, planes), c.colourAccepts);
    EXPECT_EQ(planes.y, std::vector<uint8_t>(64, 77)) << "changed on failure";
    Planes grey;
    EXPECT_EQ(greyPlaneFromPicture(c.view, grey), c.greyAccepts);
  }
  std::vector<uint8_t> out(kStride * kHeight);
  const Planes planes = makePlanes(kWidth, kHeight, true);
  // pictureFromPlanes is refused when the size differs from the planes in either direction, or
  // when the planes lack chroma. A matching call must succeed.
  EXPECT_FALSE(
      pictureFromPlanes(planes, kWidth, kHeight + 8, PixelOrder::Rgb, out.data(), kStride));
  EXPECT_FALSE(pictureFromPlanes(planes, 12, kHeight, PixelOrder::Rgb, out.data(), kStride));
  EXPECT_FALSE(pictureFromPlanes(makePlanes(kWidth, kHeight, false), kWidth, kHeight,
                                 PixelOrder::Rgb, out.data(), kStride));
  EXPECT_TRUE(pictureFromPlanes(planes, kWidth, kHeight, PixelOrder::Rgb, out.data(), kStride));
}

}  // namespace
}  // namespace ostrel::codec
