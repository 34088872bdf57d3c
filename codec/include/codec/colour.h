// Conversion between 24-bit pictures and the encoder's Y, U, V planes.
//
// The decoder turns planes into pixels with red = Y + v, green = Y - v - (u >> 1),
// blue = Y + 2u (u = U - 128, v = V - 128, one U and V sample per two horizontal
// pixels). planesFromPicture chooses, for every pixel pair, the chroma pair and the two
// luma values whose decoded colours come closest to the source pixels, so that a picture
// survives the trip through the encoder's planes and the decoder's conversion as well as
// that conversion allows (grey pictures exactly).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/encoder.h"

namespace ostrel::codec {

// Byte order of one 24-bit pixel.
enum class PixelOrder : uint8_t { Rgb, Bgr };

// A 24-bit picture in memory: `stride` bytes from one row to the next (at least
// 3 * width), rows top-down in the order the planes receive them.
struct PictureView {
  const uint8_t* pixels = nullptr;
  unsigned width = 0;
  unsigned height = 0;
  std::size_t stride = 0;
  PixelOrder order = PixelOrder::Rgb;
};

// Fills `out` with the planes of a colour picture (Y W x H, U and V W/2 x H). False,
// with `out` unchanged, when width or height is zero or odd width, or the stride is too
// small.
bool planesFromPicture(const PictureView& picture, Planes& out);

// Fills `out` with the luma plane of a black-and-white picture taken from a 24-bit
// one: (red + green + blue) / 3, rounded. Same failure rules.
bool greyPlaneFromPicture(const PictureView& picture, Planes& out);

// The decoder's colour conversion into 24-bit pixels (rows top-down, stride 3 * width),
// for callers that want to see what a coded picture looks like without the 32-bit
// intermediate. False when the plane sizes do not match width and height.
bool pictureFromPlanes(const Planes& planes, unsigned width, unsigned height, PixelOrder order,
                       uint8_t* out, std::size_t stride);

}  // namespace ostrel::codec
