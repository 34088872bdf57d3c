// Numbers of the picture and coefficient layout shared by every part of the decoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltra {

// Side of a macroblock in luma pixels; W and H are multiples of it.
inline constexpr unsigned kMacroblockSide = 8;
// Coefficients of one CoefficientBlock (128 bytes).
inline constexpr std::size_t kBlockCoefficients = 64;
// Chroma samples per macroblock row: 4:2:2, one sample per two luma pixels.
inline constexpr unsigned kChromaBlockWidth = kMacroblockSide / 2;
// Mean value of the flat block, which reconstructs to this value at every sample; in a
// difference frame it leaves the previous pixels unchanged.
inline constexpr int16_t kFlatMean = 128;
// Centre of the chroma planes and of the difference planes.
inline constexpr int kByteCentre = 128;
// Detail scaling by a shift of this many bits or more turns a band into zeros.
inline constexpr unsigned kShiftVanishes = 16;

// Layout of a CoefficientBlock: the mean at 0, the level-3 details at 1 to 3, then the
// level-2 bands (2 x 2 each) and the level-1 bands (4 x 4 each), horizontal, vertical,
// diagonal. The record carries the mean as an unsigned byte.
inline constexpr std::size_t kMeanIndex = 0;
inline constexpr int kMaxMean = 255;
inline constexpr std::size_t kLevel2BandSize = 4;
inline constexpr std::size_t kLevel1BandSize = 16;
inline constexpr std::size_t kLevel2Horizontal = 4;
inline constexpr std::size_t kLevel2Vertical = kLevel2Horizontal + kLevel2BandSize;
inline constexpr std::size_t kLevel2Diagonal = kLevel2Vertical + kLevel2BandSize;
inline constexpr std::size_t kLevel1Horizontal = kLevel2Diagonal + kLevel2BandSize;
inline constexpr std::size_t kLevel1Vertical = kLevel1Horizontal + kLevel1BandSize;
inline constexpr std::size_t kLevel1Diagonal = kLevel1Vertical + kLevel1BandSize;
static_assert(kLevel1Diagonal + kLevel1BandSize == kBlockCoefficients);

// A block record is coded in groups of 16 coefficients: the low group (the mean, level 3 and
// level 2, the indices below kLevel1Horizontal) and one group per level-1 band.
inline constexpr std::size_t kGroupSize = kLevel1BandSize;
static_assert(kLevel1Horizontal == kGroupSize);

// Block positions of the coefficients of a group in coding order, which is the order of the
// mask bits from bit 15 down. The low group is stored in that order (position 0, the mean,
// has no mask bit); a detail band is coded as four 2 x 2 tiles (top left, top right, bottom
// left, bottom right), each tile row by row.
using GroupOrder = std::array<uint8_t, kGroupSize>;
inline constexpr GroupOrder kLowOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr GroupOrder kDetailOrder = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// True when W and H describe a picture: both non-zero multiples of the macroblock side.
constexpr bool validPictureSize(unsigned width, unsigned height) {
  return width != 0 && height != 0 && width % kMacroblockSide == 0 && height % kMacroblockSide == 0;
}

// Detail band scaling: the coefficient shifted left by `shift` bits, kept to 16 bits.
constexpr int16_t scaleDetail(int16_t value, unsigned shift) {
  if (shift >= kShiftVanishes) {
    return 0;
  }
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(value)) << shift));
}

// Sum and difference kept to 16 bits, two's complement (no widening, no saturation).
constexpr int16_t wrapAdd(int16_t a, int16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a + b));
}
constexpr int16_t wrapSub(int16_t a, int16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

// Final byte conversion: saturation to 0..255.
constexpr uint8_t saturateByte(int value) {
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace veltra
