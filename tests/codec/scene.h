// Test pictures for the encoder: a synthetic scene with gradients, sharp edges, fine
// texture and noise, with an object that moves from frame to frame; and the decoder's
// calling sequence for one frame, driven independently of the encoder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/colour.h"
#include "codec/encoder.h"
#include "veltra.h"

namespace ostrel::codec::testing {

// 24-bit RGB scene, rows top-down, stride 3 * width. `frame` moves a disc and a bar; the
// texture noise is fixed to the scene, like the grain of a still background.
inline std::vector<uint8_t> makeRgbScene(unsigned width, unsigned height, unsigned frame,
                                         uint32_t seed = 7) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::mt19937 noise(seed);
  const double discX = width * 0.3 + 3.0 * frame;
  const double discY = height * 0.5 + 1.5 * frame;
  const double radius = height * 0.2;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // Smooth background gradients in all three channels.
      double r = 40 + 150.0 * x / width;
      double g = 60 + 120.0 * y / height;
      double b = 200 - 140.0 * (x + y) / (width + height);
      // A sharp-edged dark rectangle and a bright one.
      if (x > width / 10 && x < width / 3 && y > height / 8 && y < height / 3) {
        r = 20, g = 30, b = 35;
      }
      if (x > width * 6 / 10 && x < width * 9 / 10 && y > height * 6 / 10) {
        r = 235, g = 225, b = 90;
      }
      // Fine stripes (texture) in one corner.
      if (x < width / 4 && y > height * 3 / 4) {
        const double stripe = ((x / 2 + y / 3) % 2) ? 40 : -40;
        r += stripe, g += stripe, b += stripe;
      }
      // The moving disc and a moving vertical bar.
      const double dx = x - discX;
      const double dy = y - discY;
      if (dx * dx + dy * dy < radius * radius) {
        r = 200, g = 40, b = 50;
      }
      if (std::abs(static_cast<double>(x) - (width * 0.75 - 2.0 * frame)) < 3) {
        r = 250, g = 250, b = 250;
      }
      const int n = static_cast<int>(noise() % 13) - 6;
      uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(std::clamp(r + n, 0.0, 255.0));
      p[1] = static_cast<uint8_t>(std::clamp(g + n, 0.0, 255.0));
      p[2] = static_cast<uint8_t>(std::clamp(b + n, 0.0, 255.0));
    }
  }
  return rgb;
}

inline Planes makeScenePlanes(unsigned width, unsigned height, bool colour, unsigned frame) {
  const std::vector<uint8_t> rgb = makeRgbScene(width, height, frame);
  const PictureView view{rgb.data(), width, height, 3u * width, PixelOrder::Rgb};
  Planes planes;
  if (colour) {
    planesFromPicture(view, planes);
  } else {
    greyPlaneFromPicture(view, planes);
  }
  return planes;
}

inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The decoding program's side: its own blocks and planes (kept from frame to frame), the
// library calls in their fixed order, with the shifts taken from the frame.
class DecoderDriver {
 public:
  DecoderDriver(unsigned width, unsigned height, bool colour)
      : width_(width),
        height_(height),
        colour_(colour),
        blocks_(3, std::vector<int16_t>(static_cast<std::size_t>(width) * height)),
        planes_(makePlanes(width, height, colour)) {}

  int decode(const EncodedFrame& frame) {
    // The frame followed by zero bytes for the decoder's read-ahead; the buffer keeps its
    // capacity, so a run of frames allocates nothing after the largest one.
    stream_.assign(frame.bytes.size() + 8, 0);
    std::copy(frame.bytes.begin(), frame.bytes.end(), stream_.begin());
    const int c = colour_ ? 1 : 0;
    const int type = static_cast<int>(frame.type);
    const unsigned lastShift = static_cast<uint8_t>(frame.lastStageShiftCode + 2);
    int16_t* y = blocks_[0].data();
    int16_t* u = blocks_[1].data();
    int16_t* v = blocks_[2].data();
    int status = UnDoStream(stream_.data(), y, u, v, c, c, width_, height_, type);
    status |= UnDoWaveletFirstStage(y, u, v, c, width_, height_);
    status |= UnDoWaveletSecondStage(y, u, v, c, width_, height_, frame.secondStageShift);
    status |= UnDoWaveletLastStageY(y, planes_.y.data(), width_, height_, lastShift, type);
    if (colour_) {
      status |= UnDoWaveletLastStageCbCr(u, v, planes_.u.data(), planes_.v.data(), width_, height_,
                                         lastShift, type);
    }
    return status;
  }

  const Planes& planes() const { return planes_; }
  const std::vector<int16_t>& lumaBlocks() const { return blocks_[0]; }

 private:
  unsigned width_, height_;
  bool colour_;
  std::vector<std::vector<int16_t>> blocks_;
  Planes planes_;
  std::vector<uint8_t> stream_;
};

}  // namespace ostrel::codec::testing
