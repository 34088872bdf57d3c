#include "mkrec/picture.h"

#include <algorithm>

namespace ostrel::mkrec {

Picture makePicture(unsigned width, unsigned height, bool colour) {
  Picture p;
  p.width = width;
  p.height = height;
  p.colour = colour;
  p.y.assign(static_cast<std::size_t>(width) * height, 0);
  if (colour) {
    p.u.assign(static_cast<std::size_t>(width / 2) * height, 128);
    p.v.assign(static_cast<std::size_t>(width / 2) * height, 128);
  }
  return p;
}

namespace {

// Inverse of the decoder's conversion: with u = (b - Y) / 2 and v = r - Y,
// green = Y - v - u / 2 gives Y = (4r + 4g + b) / 9 (at most 255 for bytes).
inline int lumaOf(int r, int g, int b) {
  return std::clamp((4 * r + 4 * g + b + 4) / 9, 0, 255);
}

inline uint8_t toByte(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

Yuv yuvFromRgb(int r, int g, int b) {
  const int y = lumaOf(r, g, b);
  // (b - y) / 2 rounded half up; >> on a negative value rounds towards minus infinity.
  return {static_cast<uint8_t>(y), toByte(((b - y + 1) >> 1) + 128), toByte(r - y + 128)};
}

void storeRgbRow(Picture& picture, unsigned displayedRow, const uint8_t* rgb) {
  const unsigned w = picture.width;
  const std::size_t row = picture.height - 1 - displayedRow;
  uint8_t* y = picture.y.data() + row * w;
  if (!picture.colour) {
    for (unsigned x = 0; x < w; ++x) {
      const uint8_t* px = rgb + 3 * x;
      y[x] = static_cast<uint8_t>((px[0] + px[1] + px[2] + 1) / 3);
    }
    return;
  }
  uint8_t* u = picture.u.data() + row * (w / 2);
  uint8_t* v = picture.v.data() + row * (w / 2);
  // Pairs only: the last pixel of an odd width keeps its brightness and no colour.
  if (w % 2 != 0) {
    const uint8_t* last = rgb + 3 * static_cast<std::size_t>(w - 1);
    y[w - 1] = static_cast<uint8_t>(lumaOf(last[0], last[1], last[2]));
  }
  for (unsigned x = 0; x + 1 < w; x += 2) {
    const uint8_t* a = rgb + 3 * x;
    const uint8_t* b = a + 3;
    const Yuv pair =
        yuvFromRgb((a[0] + b[0] + 1) / 2, (a[1] + b[1] + 1) / 2, (a[2] + b[2] + 1) / 2);
    // Each pixel keeps its own brightness under the pair's colour difference.
    y[x] = static_cast<uint8_t>(lumaOf(a[0], a[1], a[2]));
    y[x + 1] = static_cast<uint8_t>(lumaOf(b[0], b[1], b[2]));
    u[x / 2] = pair.u;
    v[x / 2] = pair.v;
  }
}

}  // namespace ostrel::mkrec
