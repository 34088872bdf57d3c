// The 24-bit picture from the decoder's 4-byte pixels: the plain form keeps blue, green, red
// and drops the fourth byte; the form chosen for this processor gives the same bytes for
// random and extreme pixels at every length around its 16-pixel steps, and writes nothing
// beyond the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pipeline/frame_output.h"

namespace ostrel {
namespace {

TEST(PicturePack, PlainFormKeepsBlueGreenRedAndDropsTheFourthByte) {
  const std::vector<uint8_t> bgrx{1, 2, 3, 99, 4, 5, 6, 98, 7, 8, 9, 97};
  std::vector<uint8_t> bgr(9, 0xA5);
  packPixels24Plain(bgrx.data(), bgr.data(), 3);
  EXPECT_EQ(bgr, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(PicturePack, ChosenFormGivesThePlainBytes) {
  std::mt19937 random(1213);
  enum class Fill { kRandom, kZero, kFull };
  for (const Fill fill : {Fill::kRandom, Fill::kZero, Fill::kFull}) {
    for (const size_t pixels : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17},
                                size_t{31}, size_t{33}, size_t{704 * 576}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fill)) + ", " + std::to_string(pixels));
      std::vector<uint8_t> bgrx(4 * pixels);
      for (uint8_t& byte : bgrx) {
        byte = fill == Fill::kRandom ? static_cast<uint8_t>(random())
                                     : (fill == Fill::kZero ? 0 : 255);
      }
      // One byte beyond the picture that must stay as it was.
      std::vector<uint8_t> plain(3 * pixels + 1, 0xA5);
      std::vector<uint8_t> chosen(3 * pixels + 1, 0x5A);
      chosen.back() = 0xA5;
      packPixels24Plain(bgrx.data(), plain.data(), pixels);
      packPixels24(bgrx.data(), chosen.data(), pixels);
      EXPECT_EQ(chosen, plain);
    }
  }
}

}  // namespace
}  // namespace ostrel
