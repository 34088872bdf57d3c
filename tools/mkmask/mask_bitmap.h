// The glyphs of the time-stamp overlay and the 8 x 96, 1-bit picture "mask.bmp" that holds
// them. Header-only so that the generator and the tests build the same bytes.
//
// Glyph g (0..11: digits 0-9, ':' and ';') occupies picture rows 8g .. 8g+7 counted from
// the top of the picture. The overlay draws picture row 8g+i at picture-buffer row
// start+i, and buffer rows are bottom-up (row 0 is the bottom line on screen), so row 8g
// ends up lowest on screen: each glyph is stored upside down in the picture. Glyph pixels
// are 0 bits (palette entry 0, black) on a background of 1 bits (entry 1, white); the
// overlay's table entry is the complement of the row, so it draws exactly the glyph.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::mask {

inline constexpr int kGlyphCount = 12;
inline constexpr int kCellRows = 8;    // picture rows per glyph
inline constexpr int kArtRows = 7;     // drawn rows; the lowest row of a cell stays blank
inline constexpr int kArtColumns = 4;  // characters advance by 5 pixels: one blank column
inline constexpr int kPictureWidth = 8;
inline constexpr int kPictureHeight = kGlyphCount * kCellRows;  // 96

// Upright shapes, top line first, '#' drawn.
using GlyphArt = std::array<const char*, kArtRows>;
inline constexpr std::array<GlyphArt, kGlyphCount> kGlyphs = {{
    {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."},  // 0
    {".#..", "##..", ".#..", ".#..", ".#..", ".#..", "###."},  // 1
    {".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"},  // 2
    {"###.", "...#", "...#", ".##.", "...#", "...#", "###."},  // 3
    {"#..#", "#..#", "#..#", "####", "...#", "...#", "...#"},  // 4
    {"####", "#...", "###.", "...#", "...#", "#..#", ".##."},  // 5
    {".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."},  // 6
    {"####", "...#", "...#", "..#.", ".#..", ".#..", ".#.."},  // 7
    {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."},  // 8
    {".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."},  // 9
    {"....", ".##.", ".##.", "....", ".##.", ".##.", "...."},  // :
    {"....", ".##.", ".##.", "....", ".##.", ".##.", ".#.."},  // ;
}};

// Glyph bits of one art line: column x in bit 7 - x.
constexpr uint8_t artBits(const char* line) {
  uint8_t bits = 0;
  for (int x = 0; x < kArtColumns; ++x) {
    if (line[x] == '#') {
      bits = static_cast<uint8_t>(bits | (0x80 >> x));
    }
  }
  return bits;
}

// The first byte of each picture row, top row first (pixels as stored: glyph = 0 bits).
inline std::array<uint8_t, kPictureHeight> pictureRows() {
  std::array<uint8_t, kPictureHeight> rows{};
  for (int g = 0; g < kGlyphCount; ++g) {
    for (int i = 0; i < kCellRows; ++i) {
      // Cell row i is i rows above the glyph's lowest screen line; art line r is r lines
      // below its top line, and the top line is cell row kCellRows - 1.
      const int r = kCellRows - 1 - i;
      const uint8_t glyph = r < kArtRows ? artBits(kGlyphs[g][r]) : 0;
      rows[g * kCellRows + i] = static_cast<uint8_t>(~glyph);
    }
  }
  return rows;
}

// The complete BMP file: BITMAPFILEHEADER, BITMAPINFOHEADER, two palette entries, rows
// bottom-up, each padded to 4 bytes.
inline std::vector<uint8_t> buildMaskBmp() {
  constexpr uint32_t kRowSize = 4;
  constexpr uint32_t kPaletteEntries = 2;
  constexpr uint32_t kPixelOffset = 14 + 40 + 4 * kPaletteEntries;
  constexpr uint32_t kImageSize = kRowSize * kPictureHeight;
  std::vector<uint8_t> out;
  auto u16 = [&out](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&out](uint32_t v) {
    for (int s = 0; s < 32; s += 8) {
      out.push_back(static_cast<uint8_t>(v >> s));
    }
  };
  out.push_back('B');
  out.push_back('M');
  u32(kPixelOffset + kImageSize);
  u32(0);  // reserved
  u32(kPixelOffset);
  u32(40);  // info header size
  u32(kPictureWidth);
  u32(kPictureHeight);  // positive: bottom-up
  u16(1);               // planes
  u16(1);               // bits per pixel
  u32(0);               // uncompressed
  u32(kImageSize);
  u32(0);  // horizontal resolution
  u32(0);  // vertical resolution
  u32(kPaletteEntries);
  u32(0);           // important colours
  u32(0x00000000);  // entry 0: black (glyph)
  u32(0x00FFFFFF);  // entry 1: white (background)
  const auto rows = pictureRows();
  for (int fileRow = 0; fileRow < kPictureHeight; ++fileRow) {
    out.push_back(rows[kPictureHeight - 1 - fileRow]);  // the file stores the bottom row first
    out.insert(out.end(), kRowSize - 1, 0);
  }
  return out;
}

}  // namespace ostrel::mask
