// Builds BMP files in memory for the image layer's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::testing {

struct BmpSpec {
  int32_t width = 1;
  int32_t height = 1;  // negative: top-down rows
  uint16_t bits = 24;
  uint32_t infoSize = 40;
  uint32_t compression = 0;
  // Written in the longer headers; after a 40-byte header when writeMasksAfterHeader.
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
  bool writeMasksAfterHeader = false;
  std::vector<uint32_t> palette;  // 0x00RRGGBB plus whatever the reserved byte holds
  // Rows in file order, each already padded to 4 bytes.
  std::vector<std::vector<uint8_t>> rows;
};

inline void putU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

inline std::vector<uint8_t> buildBmp(const BmpSpec& s) {
  const size_t masks = s.writeMasksAfterHeader ? (s.compression == 6 ? 16 : 12) : 0;
  const size_t paletteOffset = 14 + s.infoSize + masks;
  const size_t pixelOffset = paletteOffset + 4 * s.palette.size();
  size_t pixelBytes = 0;
  for (const auto& r : s.rows) {
    pixelBytes += r.size();
  }
  std::vector<uint8_t> out(pixelOffset + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  putU32(out, 2, static_cast<uint32_t>(out.size()));
  putU32(out, 10, static_cast<uint32_t>(pixelOffset));
  putU32(out, 14, s.infoSize);
  putU32(out, 18, static_cast<uint32_t>(s.width));
  putU32(out, 22, static_cast<uint32_t>(s.height));
  putU16(out, 26, 1);
  putU16(out, 28, s.bits);
  putU32(out, 30, s.compression);
  putU32(out, 46, static_cast<uint32_t>(s.palette.size()));
  if (s.infoSize >= 52 || s.writeMasksAfterHeader) {
    putU32(out, 54, s.red);
    putU32(out, 58, s.green);
    putU32(out, 62, s.blue);
  }
  if (s.infoSize >= 56 || (s.writeMasksAfterHeader && s.compression == 6)) {
    putU32(out, 66, s.alpha);
  }
  for (size_t i = 0; i < s.palette.size(); ++i) {
    putU32(out, paletteOffset + 4 * i, s.palette[i]);
  }
  size_t at = pixelOffset;
  for (const auto& r : s.rows) {
    for (uint8_t b : r) {
      out[at++] = b;
    }
  }
  return out;
}

}  // namespace ostrel::testing
