// Fuzz target of the BMP decoder: any bytes either decode into a consistent picture or are
// refused; no read may leave the input and no size may overflow.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ostrel::BmpPicture picture;
  const ostrel::ImageStatus status =
      ostrel::decodeBmp(std::span<const uint8_t>(data, size), picture);
  if (status != ostrel::kImageOk) {
    return 0;
  }
  const uint64_t rowSize = ostrel::dibRowSize(static_cast<uint64_t>(picture.width),
                                              static_cast<uint64_t>(picture.bitsPerPixel));
  if (picture.width < 1 || picture.height < 1 || rowSize != picture.rowSize ||
      picture.pixels.size() != rowSize * static_cast<uint64_t>(picture.height) ||
      (picture.bitsPerPixel <= 8 && picture.palette.size() > (1u << picture.bitsPerPixel))) {
    std::abort();
  }
  // Touch every byte so the sanitizers see uninitialised or stray memory.
  static volatile unsigned sink = 0;
  unsigned sum = 0;
  for (uint8_t b : picture.pixels) {
    sum += b;
  }
  for (const auto& e : picture.palette) {
    sum += e.blue + e.green + e.red + e.reserved;
  }
  sink = sink + sum;
  return 0;
}
