// Processors without a faster form of the 24-bit picture: the plain one.
#include "pipeline/frame_output.h"

namespace ostrel {

void packPixels24(const uint8_t* bgrx, uint8_t* bgr, size_t pixels) {
  packPixels24Plain(bgrx, bgr, pixels);
}

}  // namespace ostrel
