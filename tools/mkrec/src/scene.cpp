/*
 * Draws the built-in moving test scenes. makeScene picks a scene by name. Each render draws
 * picture index row by row, top to bottom, as RGB into a reused row buffer and passes each row to
 * storeRgbRow. A picture depends only on its index (and, for the detail scene, the seed), so the
 * same index always gives the same picture.
 */
#include "mkrec/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace ostrel::mkrec {
namespace {

using Rgb = std::array<uint8_t, 3>;

// The row must already hold 3 * width bytes; pixel x occupies bytes 3x to 3x+2.
void put(std::vector<uint8_t>& row, unsigned x, const Rgb& c) {
  std::copy(c.begin(), c.end(), row.begin() + 3 * static_cast<std::ptrdiff_t>(x));
}

// Distinct corners (top-left red, top-right green, bottom-left blue, bottom-right yellow),
// a clock face whose hand turns once every kPicturesPerTurn pictures, and a bar that
// slides to the right by kBarStep pixels per picture.
class ClockScene final : public Scene {
 public:
  void render(unsigned index, Picture& out) override {
    const unsigned w = out.width;
    const unsigned h = out.height;
    // For 352x288 the corner squares are 44x36 pixels. Tiny pictures still get at least 8 pixels.
    const unsigned cw = std::max(w / 8, 8U);
    const unsigned ch = std::max(h / 8, 8U);
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double radius = std::min(w, h) / 4.0;
    // At index 0 the hand points up (y grows downward). At index 25 it points right, because sin
    // gives 1 and tipX = cx + 0.9 * radius.
    const double angle = 2 * std::numbers::pi * (index % kPicturesPerTurn) / kPicturesPerTurn;
    const double tipX = cx + std::sin(angle) * radius * 0.9;
    const double tipY = cy - std::cos(angle) * radius * 0.9;
    // The bar wraps: at width 352 it is back at x 0 by index 44. Near the right edge it is cut off
    // by x < w.
    const unsigned barX = (index * kBarStep) % w;
    row_.resize(3 * static_cast<std::size_t>(w));
    for (unsigned yd = 0; yd < h; ++yd) {
      // Shade runs from 60 on the top row toward 180 on the bottom.
      const auto shade = static_cast<uint8_t>(60 + 120 * yd / h);
      for (unsigned x = 0; x < w; ++x) {
        Rgb c{shade, shade, shade};
        const bool left = x < cw;
        const bool right = x >= w - cw;
        const bool top = yd < ch;
        const bool bottom = yd >= h - ch;
        // Corners win over the bar, and the clock face below overrides both wherever they overlap.
        if (top && left) {
          c = {220, 40, 40};
        } else if (top && right) {
          c = {40, 200, 60};
        } else if (bottom && left) {
          c = {40, 60, 220};
        } else if (bottom && right) {
          c = {230, 220, 40};
        } else if (x >= barX && x < barX + kBarWidth) {
          c = {250, 250, 250};
        }
        const double dx = x + 0.5 - cx;
        const double dy = yd + 0.5 - cy;
        if (dx * dx + dy * dy < radius * radius) {
          c = {235, 235, 225};
          if (distanceToHand(x + 0.5, yd + 0.5, cx, cy, tipX, tipY) < kHandHalfWidth) {
            c = {10, 10, 10};
          }
        }
        put(row_, x, c);
      }
      storeRgbRow(out, yd, row_.data());
    }
  }

 private:
  static constexpr unsigned kPicturesPerTurn = 100;
  static constexpr unsigned kBarStep = 8;
  static constexpr unsigned kBarWidth = 16;
  static constexpr double kHandHalfWidth = 2.5;

  // Distance from point p to the segment from a to b. t is clamped to the segment, and a
  // zero-length segment measures to a.
  static double distanceToHand(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax;
    const double vy = by - ay;
    const double len2 = vx * vx + vy * vy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0;
    const double qx = ax + t * vx - px;
    const double qy = ay + t * vy - py;
    return std::sqrt(qx * qx + qy * qy);
  }

  std::vector<uint8_t> row_;
};

// One-pixel stripes, a checkerboard that moves a pixel per picture, colour waves, and
// noise from a generator seeded by the run's seed and the picture number.
class DetailScene final : public Scene {
 public:
  explicit DetailScene(uint32_t seed) : seed_(seed) {}

  void render(unsigned index, Picture& out) override {
    const unsigned w = out.width;
    const unsigned h = out.height;
    // Reset each call from seed and index, then stepped as a 32-bit xorshift once per pixel. Noise
    // lies in -20..20.
    uint32_t state = seed_ * 2654435761U + index * 40503U + 1U;
    row_.resize(3 * static_cast<std::size_t>(w));
    for (unsigned yd = 0; yd < h; ++yd) {
      for (unsigned x = 0; x < w; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const int noise = static_cast<int>(state % 41) - 20;
        int r = 0;
        int g = 0;
        int b = 0;
        // Three horizontal bands: stripes in the top third, the checkerboard in the middle, waves
        // in the bottom.
        if (yd < h / 3) {
          const int stripe = ((x + index) & 1U) != 0 ? 200 : 50;
          r = g = b = stripe;
        } else if (yd < 2 * h / 3) {
          const bool cell = (((x + index) / 4 + yd / 4) & 1U) != 0;
          r = cell ? 230 : 20;
          g = cell ? 120 : 90;
          b = cell ? 30 : 200;
        } else {
          r = 128 + static_cast<int>(100 * std::sin((x + 3.0 * index) * 0.15));
          g = 128 + static_cast<int>(100 * std::sin(yd * 0.2 + index * 0.1));
          b = 128 + static_cast<int>(100 * std::cos((x + yd) * 0.05));
        }
        // Clamping keeps channels in byte range after adding noise, for example 250 + 20 becomes
        // 255.
        put(row_, x,
            Rgb{static_cast<uint8_t>(std::clamp(r + noise, 0, 255)),
                static_cast<uint8_t>(std::clamp(g + noise, 0, 255)),
                static_cast<uint8_t>(std::clamp(b + noise, 0, 255))});
      }
      storeRgbRow(out, yd, row_.data());
    }
  }

 private:
  uint32_t seed_;
  std::vector<uint8_t> row_;
};

}  // namespace

// Unknown names give nullptr. The clock scene takes no seed.
std::unique_ptr<Scene> makeScene(std::string_view name, uint32_t seed) {
  if (name == "clock") {
    return std::make_unique<ClockScene>();
  }
  if (name == "detail") {
    return std::make_unique<DetailScene>(seed);
  }
  return nullptr;
}

}  // namespace ostrel::mkrec
