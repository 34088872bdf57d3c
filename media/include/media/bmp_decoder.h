// A strict decoder of BMP files held in memory: the picture file format of the image layer
// on platforms without a system picture decoder. Parses untrusted bytes: every size is
// checked against the buffer before it is read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "media/image_status.h"

namespace ostrel {

// One colour-table entry as a bitmap keeps it: blue, green, red, 0.
struct PaletteEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// Limits on what the decoder accepts (larger pictures are refused, not truncated).
inline constexpr int32_t kBmpMaxDimension = 16384;
inline constexpr uint64_t kBmpMaxPixelBytes = 256u * 1024u * 1024u;

// A decoded picture in the image layer's memory form: rows padded to whole 32-bit words,
// stored bottom-up (the first row in memory is the bottom line of the picture).
struct BmpPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
  bool hasAlpha = false;     // 32 bits per pixel with an alpha channel (blue, green, red, alpha)
  uint32_t rowSize = 0;      // ((bitsPerPixel * width + 31) / 32) * 4
  std::vector<PaletteEntry> palette;  // indexed pictures only
  std::vector<uint8_t> pixels;        // rowSize * height bytes, bottom row first
};

// Row size in bytes of a bitmap row: whole 32-bit words.
uint64_t dibRowSize(uint64_t width, uint64_t bitsPerPixel);

// Decodes BITMAPFILEHEADER + BITMAPINFOHEADER (40 bytes) or its longer forms (52, 56, 108,
// 124 bytes). Accepts 1, 4, 8 bits with palette, 16 bits (5-5-5 or bit fields), 24 bits and
// 32 bits (plain, bit fields, alpha). Indexed and plain 16/24/32-bit formats keep their bit
// count; 32 bits with an alpha mask keep alpha and set hasAlpha; other bit-field layouts are
// converted to 32 bits without alpha. Both bottom-up and top-down files give bottom-up
// memory. Compressed (run-length, JPEG, PNG) files are refused.
// Returns kImageOk, kImageFailed (malformed, truncated, unsupported) or kImageOutOfMemory.
ImageStatus decodeBmp(std::span<const uint8_t> file, BmpPicture& out);

}  // namespace ostrel
