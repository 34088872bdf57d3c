/*
 * Converts 24-bit pictures into Y, U, V planes by searching, for each horizontal pixel pair, for
 * the samples whose decoded colours are nearest in squared error. It converts planes back through
 * the decoder's own YmCrCb2RGB. choosePair starts from an averaged analytic inverse, descends over
 * chroma neighbours with bestLuma re-choosing both luma values, then refines each of the four
 * samples one step at a time. The grey path only averages the channels.
 */
#include "codec/colour.h"

#include <algorithm>
#include <cmath>

#include "veltra.h"

namespace ostrel::codec {
namespace {

constexpr int kChromaCentre = 128;
constexpr int kByteMax = 255;
constexpr std::size_t kPixelBytes = 3;
constexpr std::size_t kDecoderPixelBytes = 4;  // blue, green, red, 0
// pictureFromPlanes accepts only sides that are multiples of this.
constexpr unsigned kPlaneAlignment = 8;

struct Rgb {
  int red, green, blue;
};

Rgb readPixel(const uint8_t* p, PixelOrder order) {
  return order == PixelOrder::Rgb ? Rgb{p[0], p[1], p[2]} : Rgb{p[2], p[1], p[0]};
}

int clampByte(int value) {
  return std::clamp(value, 0, kByteMax);
}

// The decoder's conversion of one pixel (u, v centred on 0), channels saturated.
Rgb decodePixel(int y, int u, int v) {
  // Example: y 100, u 10, v -20 decodes to red 80, green 100 + 20 - 5 = 115, blue 120.
  return {clampByte(y + v), clampByte(y - v - (u >> 1)), clampByte(y + 2 * u)};
}

int squaredError(const Rgb& a, const Rgb& b) {
  const int r = a.red - b.red;
  const int g = a.green - b.green;
  const int bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

int pixelError(const Rgb& target, int y, int u, int v) {
  return squaredError(target, decodePixel(y, u, v));
}

// The luma byte that brings one pixel closest to `target` for a given chroma pair: start
// at the least-squares value of the three channel equations, then step while that helps
// (a saturated channel moves the best value away from the linear solution).
int bestLuma(const Rgb& target, int u, int v) {
  // Minimising the summed squared channel errors gives y = mean of (target channel - channel
  // offset); v cancels out. Grey 100, 100, 100 with u = v = 0 gives 100 with error 0.
  const double ideal = (target.red + target.green + target.blue + (u >> 1) - 2 * u) / 3.0;
  int best = clampByte(static_cast<int>(std::lround(ideal)));
  int bestError = pixelError(target, best, u, v);
  // Tries downward steps first; after any downward move the upward loop stops at once, because the
  // value above is the one just left.
  for (int step : {-1, 1}) {
    while (best + step >= 0 && best + step <= kByteMax) {
      const int e = pixelError(target, best + step, u, v);
      // A step that does not lower the error ends the walk, so ties keep the current value.
      if (e >= bestError) {
        break;
      }
      best += step;
      bestError = e;
    }
  }
  return best;
}

// Samples of one pixel pair: two luma bytes and the shared chroma differences.
struct PairSamples {
  int y[2];
  int u, v;
  int error;
};

int pairError(const Rgb (&pair)[2], const PairSamples& s) {
  return pixelError(pair[0], s.y[0], s.u, s.v) + pixelError(pair[1], s.y[1], s.u, s.v);
}

PairSamples withBestLuma(const Rgb (&pair)[2], int u, int v) {
  // error is a placeholder until the luma values are known.
  PairSamples s{{bestLuma(pair[0], u, v), bestLuma(pair[1], u, v)}, u, v, 0};
  s.error = pairError(pair, s);
  return s;
}

bool chromaInRange(int value) {
  // Chroma differences span -128..127, the range of a byte minus 128.
  return value >= -kChromaCentre && value <= kByteMax - kChromaCentre;
}

// Chooses the samples of one pair: the averaged exact inverse as a start, a descent over
// the chroma neighbours (luma re-chosen for each), then single steps of each sample until
// none brings the decoded pair closer to the source.
PairSamples choosePair(const Rgb (&pair)[2]) {
  double uSum = 0;
  double vSum = 0;
  for (const Rgb& p : pair) {
    // Exact inverse of one pixel: Y = (4R + 4G + B) / 9, u = (B - Y) / 2, v = R - Y.
    const double y = (4.0 * p.red + 4.0 * p.green + p.blue) / 9.0;
    uSum += (p.blue - y) / 2.0;
    vSum += p.red - y;
  }
  // Example: two pure red pixels give y 113.33, u -56.67 and v 141.67, so the start is u0 -57 and
  // v0 clamped to 127.
  const int u0 =
      std::clamp(static_cast<int>(std::lround(uSum / 2)), -kChromaCentre, kByteMax - kChromaCentre);
  const int v0 =
      std::clamp(static_cast<int>(std::lround(vSum / 2)), -kChromaCentre, kByteMax - kChromaCentre);
  PairSamples best = withBestLuma(pair, u0, v0);
  // Each pass tries the eight neighbours of the centre taken at its start and keeps the best of
  // them. Passes stop when none improves or the error reaches zero.
  for (bool improved = true; improved && best.error > 0;) {
    improved = false;
    const int centreU = best.u;
    const int centreV = best.v;
    for (int du = -1; du <= 1; ++du) {
      for (int dv = -1; dv <= 1; ++dv) {
        if ((du == 0 && dv == 0) || !chromaInRange(centreU + du) || !chromaInRange(centreV + dv)) {
          continue;
        }
        const PairSamples candidate = withBestLuma(pair, centreU + du, centreV + dv);
        if (candidate.error < best.error) {
          best = candidate;
          improved = true;
        }
      }
    }
  }
  // Luma is not re-chosen here: each sample is moved by -1 and then +1 on its own, and a move is
  // kept only if it lowers the pair error.
  for (bool improved = true; improved && best.error > 0;) {
    improved = false;
    // These point into best, so a trial move edits best in place and is undone when it does not
    // help.
    int* samples[4] = {&best.y[0], &best.y[1], &best.u, &best.v};
    for (int i = 0; i < 4; ++i) {
      const int low = i < 2 ? 0 : -kChromaCentre;
      const int high = i < 2 ? kByteMax : kByteMax - kChromaCentre;
      for (int step : {-1, 1}) {
        const int kept = *samples[i];
        if (kept + step < low || kept + step > high) {
          continue;
        }
        *samples[i] = kept + step;
        const int e = pairError(pair, best);
        if (e < best.error) {
          best.error = e;
          improved = true;
        } else {
          *samples[i] = kept;
        }
      }
    }
  }
  return best;
}

bool validPicture(const PictureView& picture) {
  // Fails on null pixels, a zero side or a stride below three bytes per pixel.
  return picture.pixels != nullptr && picture.width != 0 && picture.height != 0 &&
         picture.stride >= kPixelBytes * picture.width;
}

}  // namespace

bool planesFromPicture(const PictureView& picture, Planes& out) {
  // Odd widths fail because each U and V sample covers two pixels.
  if (!validPicture(picture) || picture.width % 2 != 0) {
    return false;
  }
  const unsigned width = picture.width;
  const unsigned chromaWidth = width / 2;
  // out is replaced only after validation, which keeps it unchanged on failure.
  out = makePlanes(width, picture.height, true);
  for (unsigned row = 0; row < picture.height; ++row) {
    const uint8_t* line = picture.pixels + row * picture.stride;
    for (unsigned k = 0; k < chromaWidth; ++k) {
      const Rgb pair[2] = {readPixel(line + 2 * k * kPixelBytes, picture.order),
                           readPixel(line + (2 * k + 1) * kPixelBytes, picture.order)};
      const PairSamples best = choosePair(pair);
      const std::size_t lumaAt = static_cast<std::size_t>(row) * width + 2 * k;
      out.y[lumaAt] = static_cast<uint8_t>(best.y[0]);
      out.y[lumaAt + 1] = static_cast<uint8_t>(best.y[1]);
      const std::size_t chromaAt = static_cast<std::size_t>(row) * chromaWidth + k;
      // Chroma is stored offset by 128, the inverse of u = U - 128.
      out.u[chromaAt] = static_cast<uint8_t>(best.u + kChromaCentre);
      out.v[chromaAt] = static_cast<uint8_t>(best.v + kChromaCentre);
    }
  }
  return true;
}

bool greyPlaneFromPicture(const PictureView& picture, Planes& out) {
  if (!validPicture(picture)) {
    return false;
  }
  out = makePlanes(picture.width, picture.height, false);
  for (unsigned row = 0; row < picture.height; ++row) {
    const uint8_t* line = picture.pixels + row * picture.stride;
    for (unsigned x = 0; x < picture.width; ++x) {
      const Rgb p = readPixel(line + x * kPixelBytes, picture.order);
      out.y[static_cast<std::size_t>(row) * picture.width + x] =
          static_cast<uint8_t>((p.red + p.green + p.blue + 1) / 3);
    }
  }
  return true;
}

bool pictureFromPlanes(const Planes& planes, unsigned width, unsigned height, PixelOrder order,
                       uint8_t* out, std::size_t stride) {
  const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
  // Also rejects black-and-white plane sets, whose empty u and v cannot match lumaSize / 2.
  if (width == 0 || height == 0 || width % kPlaneAlignment != 0 || height % kPlaneAlignment != 0 ||
      out == nullptr || stride < kPixelBytes * width || planes.y.size() != lumaSize ||
      planes.u.size() != lumaSize / 2 || planes.v.size() != lumaSize / 2) {
    return false;
  }
  std::vector<uint8_t> decoded(lumaSize * kDecoderPixelBytes);
  // A failing conversion returns false before anything is written to out.
  if (YmCrCb2RGB(planes.y.data(), planes.u.data(), planes.v.data(), decoded.data(), width,
                 height) != VELTRA_OK) {
    return false;
  }
  for (unsigned row = 0; row < height; ++row) {
    uint8_t* line = out + row * stride;
    const uint8_t* source =
        decoded.data() + static_cast<std::size_t>(row) * width * kDecoderPixelBytes;
    for (unsigned x = 0; x < width; ++x) {
      const uint8_t* bgr0 = source + x * kDecoderPixelBytes;
      uint8_t* target = line + x * kPixelBytes;
      // The decoder's bytes are blue, green, red; Bgr copies them as they are and Rgb swaps the
      // first and third.
      if (order == PixelOrder::Bgr) {
        target[0] = bgr0[0];
        target[1] = bgr0[1];
        target[2] = bgr0[2];
      } else {
        target[0] = bgr0[2];
        target[1] = bgr0[1];
        target[2] = bgr0[0];
      }
    }
  }
  return true;
}

}  // namespace ostrel::codec
