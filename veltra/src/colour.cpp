// YmCrCb2RGB: the Y, U and V planes to 32-bit blue, green, red, 0 pixels.
#include "veltra.h"
#include "veltra_format.h"
#include "veltra_kernels.h"

namespace {
// Bytes per output pixel: blue, green, red and a zero byte.
constexpr std::size_t kPixelBytes = 4;
}

extern "C" VELTRA_API int VELTRA_CALL YmCrCb2RGB(const uint8_t* yPlane, const uint8_t* uPlane,
                                                 const uint8_t* vPlane, uint8_t* rgb,
                                                 unsigned width, unsigned height) {
  using namespace veltra;
  // A valid size makes width a multiple of 8, so it is even, as colourRow needs for its chroma
  // pairs.
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  const auto colourRow = kernels().colourRow;
  // With 4:2:2 chroma each U and V row holds one sample per two pixels; a width of 640 gives
  // 320-byte chroma rows.
  const std::size_t chromaWidth = width / 2;
  for (std::size_t y = 0; y < height; ++y) {
    colourRow(yPlane + y * width, uPlane + y * chromaWidth, vPlane + y * chromaWidth,
              rgb + y * width * kPixelBytes, width);
  }
  return VELTRA_OK;
}
