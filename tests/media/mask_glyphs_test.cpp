// The glyph picture data/mask.bmp: generated reproducibly, and drawn upright on screen by the
// time-stamp overlay, which writes glyph row i to picture-buffer row start + i of a
// bottom-up picture (buffer row 0 is the bottom line on screen).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/mkmask/mask_bitmap.h"
#include "media/dib_image.h"
#include "support/file_bytes.h"
#include "support/project_data.h"

namespace ostrel {
namespace {

using testing::kMaskPath;

TEST(MaskGlyphsTest, CommittedPictureIsTheGeneratorsOutput) {
  const std::vector<uint8_t> committed = testing::readAll(kMaskPath);
  EXPECT_EQ(committed, mask::buildMaskBmp()) << "regenerate with: ostrel-mkmask data/mask.bmp";
}

// Draws text the way the overlay does into a 24-bit buffer of width x height pixels,
// then returns the screen picture (top line first), '#' for pixels set to 255.
std::vector<std::string> drawStamp(const DibImage& mask, const std::string& text, int width,
                                   int height, int startRow) {
  // Glyph table: entry k is the complement of picture row k counted from the top.
  std::array<uint8_t, 96> table{};
  for (int k = 0; k < 96; ++k) {
    table[k] = static_cast<uint8_t>(~mask.topRow()[static_cast<ptrdiff_t>(k) * mask.pitch()]);
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(width * height * 3), 0);
  for (size_t c = 0; c < text.size(); ++c) {
    const int g = text[c] == ':' ? 10 : text[c] == ';' ? 11 : text[c] - '0';
    for (int i = 0; i < 8; ++i) {
      for (int x = 0; x < 8; ++x) {
        if ((table[8 * g + i] >> (7 - x)) & 1) {
          const size_t at =
              static_cast<size_t>(((startRow + i) * width + 5 * static_cast<int>(c) + x) * 3);
          buffer[at] = buffer[at + 1] = buffer[at + 2] = 255;
        }
      }
    }
  }
  std::vector<std::string> screen;
  for (int row = height - 1; row >= 0; --row) {  // bottom-up buffer: last row is the top line
    std::string line;
    for (int x = 0; x < width; ++x) {
      line += buffer[static_cast<size_t>((row * width + x) * 3)] == 255 ? '#' : '.';
    }
    screen.push_back(line);
  }
  return screen;
}

TEST(MaskGlyphsTest, StampReadsUprightOnScreen) {
  DibImage mask;
  ASSERT_EQ(mask.load(kMaskPath), kImageOk);
  ASSERT_EQ(mask.width(), 8);
  ASSERT_EQ(mask.height(), 96);
  ASSERT_EQ(mask.bitsPerPixel(), 1);
  ASSERT_EQ(mask.palette().size(), 2u);

  // "1", ":" and "7" side by side, 5 pixels apart, drawn from buffer row 1 upwards.
  const std::vector<std::string> upright = {
      "...............",  // buffer row 9: above the glyphs
      ".#..."
      "....."
      "####.",
      "##..."
      ".##.."
      "...#.",
      ".#..."
      ".##.."
      "...#.",
      ".#..."
      "....."
      "..#..",
      ".#..."
      ".##.."
      ".#...",
      ".#..."
      ".##.."
      ".#...",
      "###.."
      "....."
      ".#...",
      "...............",  // glyph row 0: the blank lowest line of every glyph
      "...............",  // buffer row 0: below the start row
  };
  EXPECT_EQ(drawStamp(mask, "1:7", 15, 10, 1), upright);
}

}  // namespace
}  // namespace ostrel
