// One picture as a platform-neutral 24-bit bitmap: 3 bytes per pixel in the order blue,
// green, red, rows stored one after the other with an explicit stride.
//
// As with a device-independent bitmap, a positive height means the rows are stored bottom-up
// (stored row 0 is the bottom line of the displayed picture); a negative height means
// top-down storage. The worker's pictures are bottom-up.
//
// On Windows the pixels live in a DIB section (see pixel_storage.h), so the same record is
// also a GDI bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/pixel_storage.h"

namespace ostrel {

struct Bitmap24 {
  static constexpr std::size_t kBytesPerPixel = kPictureBytesPerPixel;

  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: bottom-up; negative: top-down
  std::size_t stride = 0;   // bytes from one stored row to the next
  PixelStorage pixels;      // on Windows a DIB section, elsewhere a byte vector

  // A zero-filled bottom-up picture without row padding (stride = width * 3).
  static Bitmap24 bottomUp(std::int32_t pictureWidth, std::int32_t pictureHeight) {
    Bitmap24 b;
    b.width = pictureWidth;
    b.height = pictureHeight;
    b.stride = static_cast<std::size_t>(pictureWidth) * kBytesPerPixel;
    fitPicturePixels(b.pixels, pictureWidth, pictureHeight);
    return b;
  }

  std::size_t rows() const {
    return static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(height)));
  }
  std::size_t rowBytes() const { return static_cast<std::size_t>(width) * kBytesPerPixel; }
  bool isBottomUp() const { return height > 0; }

  // True when the record describes a whole picture: positive width, non-zero height, rows
  // at least width * 3 bytes apart and every row inside `pixels`.
  bool holdsPicture() const {
    return width > 0 && height != 0 && stride >= rowBytes() && rows() <= pixels.size() / stride;
  }

  // Row `y` of the displayed picture, counted from the top line.
  const std::uint8_t* displayRow(std::size_t y) const {
    const std::size_t stored = isBottomUp() ? rows() - 1 - y : y;
    return pixels.data() + stored * stride;
  }
  std::uint8_t* displayRow(std::size_t y) {
    const std::size_t stored = isBottomUp() ? rows() - 1 - y : y;
    return pixels.data() + stored * stride;
  }
};

}  // namespace ostrel
