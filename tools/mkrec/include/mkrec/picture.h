// One picture in the coder's planes: Y W x H, and for colour U and V W/2 x H (one pair
// per two horizontal pixels). Rows are stored bottom line first, the order in which the
// recorder codes them and the decoder writes them.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::mkrec {

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  bool colour = false;
  std::vector<uint8_t> y, u, v;
};

Picture makePicture(unsigned width, unsigned height, bool colour);

// Planes values (Y, U, V) whose decoded colour is close to (r, g, b). The decoder turns
// them into red = Y + v, green = Y - v - (u >> 1), blue = Y + 2u with u = U - 128,
// v = V - 128.
struct Yuv {
  uint8_t y, u, v;
};
Yuv yuvFromRgb(int r, int g, int b);

// Stores one displayed row (row 0 = top line) of `width` RGB pixels, 3 bytes each, into
// the planes: Y from each pixel, U and V from the mean colour of each pixel pair; a
// black-and-white picture takes the mean of red, green and blue as Y.
void storeRgbRow(Picture& picture, unsigned displayedRow, const uint8_t* rgb);

}  // namespace ostrel::mkrec
