// The arithmetic of the 24-bit BGR to 4:2:0 conversion, written once and compiled for each
// instruction set (the plain build and, on x86-64, AVX2); every set gives the same bytes.
//
// Studio-range BT.601 in 8-bit fixed point, rounded to nearest:
//   Y  = 16  + (( 66 R + 129 G +  25 B + 128) >> 8)
//   Cb = 128 + ((-38 R -  74 G + 112 B + 512) >> 10)   over the sums of a 2 x 2 block
//   Cr = 128 + ((112 R -  94 G -  18 B + 512) >> 10)
// Each chroma sample averages the four pixels it covers (sited between them); a last odd
// column or row counts its pixels twice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "yuv420_conversion.h"

namespace ostrel::yuv420 {

inline constexpr int kYRed = 66, kYGreen = 129, kYBlue = 25, kYOffset = 16;
inline constexpr int kCbRed = -38, kCbGreen = -74, kCbBlue = 112;
inline constexpr int kCrRed = 112, kCrGreen = -94, kCrBlue = -18;
inline constexpr int kChromaOffset = 128;

struct SplitRows {
  std::uint8_t* b;
  std::uint8_t* g;
  std::uint8_t* r;
};

// One picture row split into its blue, green and red bytes.
inline void splitRow(const std::uint8_t* __restrict bgr, std::uint8_t* __restrict b,
                     std::uint8_t* __restrict g, std::uint8_t* __restrict r, int width) {
  for (int x = 0; x < width; ++x) {
    b[x] = bgr[3 * x];
    g[x] = bgr[3 * x + 1];
    r[x] = bgr[3 * x + 2];
  }
}

inline void lumaRow(const std::uint8_t* __restrict b, const std::uint8_t* __restrict g,
                    const std::uint8_t* __restrict r, std::uint8_t* __restrict y, int width) {
  for (int x = 0; x < width; ++x) {
    y[x] = static_cast<std::uint8_t>(kYOffset +
                                     ((kYRed * r[x] + kYGreen * g[x] + kYBlue * b[x] + 128) >> 8));
  }
}

inline std::uint8_t chroma(int red, int green, int blue, int sumRed, int sumGreen, int sumBlue) {
  return static_cast<std::uint8_t>(
      kChromaOffset + ((red * sumRed + green * sumGreen + blue * sumBlue + 512) >> 10));
}

// One chroma row from the split rows of the two picture rows it covers.
inline void chromaRow(const SplitRows& top, const SplitRows& bottom, std::uint8_t* __restrict cb,
                      std::uint8_t* __restrict cr, int width) {
  const int pairs = width / 2;
  for (int x = 0; x < pairs; ++x) {
    const int b = top.b[2 * x] + top.b[2 * x + 1] + bottom.b[2 * x] + bottom.b[2 * x + 1];
    const int g = top.g[2 * x] + top.g[2 * x + 1] + bottom.g[2 * x] + bottom.g[2 * x + 1];
    const int r = top.r[2 * x] + top.r[2 * x + 1] + bottom.r[2 * x] + bottom.r[2 * x + 1];
    cb[x] = chroma(kCbRed, kCbGreen, kCbBlue, r, g, b);
    cr[x] = chroma(kCrRed, kCrGreen, kCrBlue, r, g, b);
  }
  if (width % 2 != 0) {
    // The last column of an odd width covers one pixel column, counted twice.
    const int last = width - 1;
    const int b = 2 * (top.b[last] + bottom.b[last]);
    const int g = 2 * (top.g[last] + bottom.g[last]);
    const int r = 2 * (top.r[last] + bottom.r[last]);
    cb[pairs] = chroma(kCbRed, kCbGreen, kCbBlue, r, g, b);
    cr[pairs] = chroma(kCrRed, kCrGreen, kCrBlue, r, g, b);
  }
}

// `scratch` holds 6 * width bytes; `split` is splitRow or a faster twin of it.
template <void (*split)(const std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*, int)>
void convertPicture(const Bgr24Rows& in, const Yuv420Planes& out, std::uint8_t* scratch) {
  const std::size_t width = static_cast<std::size_t>(in.width);
  const SplitRows first{scratch, scratch + width, scratch + 2 * width};
  const SplitRows second{scratch + 3 * width, scratch + 4 * width, scratch + 5 * width};
  for (int row = 0; row < in.height; row += 2) {
    const std::uint8_t* top = in.top + static_cast<std::ptrdiff_t>(row) * in.step;
    split(top, first.b, first.g, first.r, in.width);
    lumaRow(first.b, first.g, first.r, out.y + static_cast<std::ptrdiff_t>(row) * out.yStride,
            in.width);
    // A last odd row is its own partner.
    const SplitRows* bottom = &first;
    if (row + 1 < in.height) {
      split(top + in.step, second.b, second.g, second.r, in.width);
      lumaRow(second.b, second.g, second.r,
              out.y + static_cast<std::ptrdiff_t>(row + 1) * out.yStride, in.width);
      bottom = &second;
    }
    chromaRow(first, *bottom, out.cb + static_cast<std::ptrdiff_t>(row / 2) * out.cbStride,
              out.cr + static_cast<std::ptrdiff_t>(row / 2) * out.crStride, in.width);
  }
}

}  // namespace ostrel::yuv420
