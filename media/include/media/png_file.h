// PNG files of 24-bit pictures with text chunks, written through the platform's PNG
// library; a file appears under its final name only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// A picture as red, green, blue bytes, rows from the top line down, no padding.
struct RgbPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3

  RgbPicture() = default;
  RgbPicture(uint32_t w, uint32_t h, uint8_t fill = 0)
      : width(w), height(h), pixels(size_t{w} * h * 3, fill) {}
  uint8_t* at(uint32_t x, uint32_t y) { return pixels.data() + (size_t{y} * width + x) * 3; }
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return pixels.data() + (size_t{y} * width + x) * 3;
  }
};

// One text chunk: a keyword of 1 to 79 Latin letters, digits and blanks, and its text in
// UTF-8 (written as an international text chunk, so file names of any language survive).
struct PngText {
  std::string keyword;
  std::string text;
};

// Whether this build can write PNG files (the Windows build cannot).
bool pngWritingAvailable();

// Writes `picture` with `texts` to `path`: under a temporary name in the same folder first,
// renamed over `path` when complete. False with the reason in `error`; nothing is left
// behind then.
bool writePngFile(const std::string& path, const RgbPicture& picture,
                  const std::vector<PngText>& texts, std::string& error);

}  // namespace ostrel
