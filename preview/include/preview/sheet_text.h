// Text on the contact sheet: a 5 x 7 pixel font of the printable ASCII characters, drawn
// into an RGB picture at a whole-number scale.
#pragma once

#include <cstdint>
#include <string>

#include "media/png_file.h"

namespace ostrel {

inline constexpr uint32_t kTextGlyphColumns = 5;
inline constexpr uint32_t kTextGlyphRows = 7;
inline constexpr uint32_t kTextAdvance = 6;     // columns per character, one of them blank
inline constexpr uint32_t kTextLineHeight = 9;  // rows per line

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Width in pixels of `text` at `scale` (each byte one character).
uint32_t textWidth(const std::string& text, uint32_t scale);

// Draws `text` with its top-left corner at (x, y); bytes outside printable ASCII show as
// '?'. Pixels outside the picture are skipped.
void drawText(RgbPicture& picture, int64_t x, int64_t y, const std::string& text, Rgb colour,
              uint32_t scale);

// Fills a rectangle, clipped to the picture.
void fillRectangle(RgbPicture& picture, int64_t x, int64_t y, int64_t width, int64_t height,
                   Rgb colour);

}  // namespace ostrel
