// UnDoStream: entropy decoding of one frame into coefficient blocks.
#include <algorithm>
#include <bit>

#include "veltra.h"
#include "veltra_bit_reader.h"
#include "veltra_code_table.h"
#include "veltra_format.h"

namespace veltra {
namespace {

// Widths of the fields of a group record.
constexpr unsigned kLowPresenceBits = 3;  // which of the three low mask nibbles follow
constexpr unsigned kLowTopMaskBits = 3;   // mask bits 14..12
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kMeanBits = 8;
constexpr unsigned kDetailPresenceBits = 4;  // which of the four mask nibbles follow
constexpr unsigned kGroupSize = 16;
constexpr unsigned kLowTopMaskShift = 12;

// Position inside a 4 x 4 band (stored row by row) of the i-th coded detail coefficient:
// the band is coded as four 2 x 2 tiles, each tile row by row.
constexpr uint8_t kDetailOrder[kGroupSize] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// Index of the highest set bit of a non-zero mask.
inline unsigned highestBit(uint32_t mask) {
  return static_cast<unsigned>(std::bit_width(mask)) - 1u;
}

enum class Mode { EveryMacroblock = 0, CodedFlags = 1 };

class FrameParser {
 public:
  explicit FrameParser(const uint8_t* stream) : bits_(stream), table_(codeTable()) {}

  bool readFlag() { return bits_.readBits(1) != 0; }

  // Low group: indices 0..15. `block` is null when the group is parsed and discarded.
  void readLowGroup(int16_t* block) {
    const uint32_t present = bits_.readBits(kLowPresenceBits);
    uint32_t mask = bits_.readBits(kLowTopMaskBits) << kLowTopMaskShift;
    for (unsigned nibble = 0; nibble < kLowPresenceBits; ++nibble) {
      const unsigned flag = kLowPresenceBits - 1 - nibble;  // bit 2 first
      if ((present >> flag) & 1u) {
        mask |= bits_.readBits(kNibbleBits) << (flag * kNibbleBits);
      }
    }
    const auto mean = static_cast<int16_t>(bits_.readBits(kMeanBits));
    if (block != nullptr) {
      block[0] = mean;
      std::fill_n(block + 1, kGroupSize - 1, int16_t{0});
    }
    // Coefficient k (1..15) is coded when mask bit 15 - k is set: visit the set bits from
    // the highest down, so absent coefficients cost nothing.
    mask &= (1u << (kGroupSize - 1)) - 1u;
    while (mask != 0) {
      const unsigned bit = highestBit(mask);
      mask &= ~(1u << bit);
      const int16_t value = readCode();
      if (block != nullptr) {
        block[kGroupSize - 1 - bit] = value;
      }
    }
  }

  // Detail group: 16 coefficients from index `first` (16, 32 or 48).
  void readDetailGroup(int16_t* block, std::size_t first) {
    if (!readFlag()) {
      if (block != nullptr) {
        std::fill_n(block + first, kGroupSize, int16_t{0});
      }
      return;
    }
    const uint32_t present = bits_.readBits(kDetailPresenceBits);
    uint32_t mask = 0;
    for (unsigned nibble = 0; nibble < kDetailPresenceBits; ++nibble) {
      const unsigned flag = kDetailPresenceBits - 1 - nibble;  // bit 3 first
      if ((present >> flag) & 1u) {
        mask |= bits_.readBits(kNibbleBits) << (flag * kNibbleBits);
      }
    }
    if (block != nullptr) {
      std::fill_n(block + first, kGroupSize, int16_t{0});
    }
    // The i-th coded coefficient (0..15) is present when mask bit 15 - i is set.
    while (mask != 0) {
      const unsigned bit = highestBit(mask);
      mask &= ~(1u << bit);
      const int16_t value = readCode();
      if (block != nullptr) {
        block[first + kDetailOrder[kGroupSize - 1 - bit]] = value;
      }
    }
  }

  void readLumaRecord(int16_t* block) {
    readLowGroup(block);
    readDetailGroup(block, kLevel1Horizontal);
    readDetailGroup(block, kLevel1Vertical);
    readDetailGroup(block, kLevel1Diagonal);
  }

  void readChromaRecord(int16_t* block) {
    readLowGroup(block);
    readDetailGroup(block, kLevel1Vertical);
  }

 private:
  int16_t readCode() {
    const uint16_t entry = table_.entry(bits_.peek16());
    bits_.skipBits(CodeTable::length(entry));
    return CodeTable::value(entry);
  }

  BitReader bits_;
  const CodeTable& table_;
};

void setFlat(int16_t* block) {
  std::fill_n(block, kBlockCoefficients, int16_t{0});
  block[0] = kFlatMean;
}

}  // namespace
}  // namespace veltra

extern "C" VELTRA_API int VELTRA_CALL UnDoStream(const uint8_t* stream, int16_t* yBlocks,
                                                 int16_t* uBlocks, int16_t* vBlocks, int colour,
                                                 int storeChroma, unsigned width, unsigned height,
                                                 int mode) {
  using namespace veltra;
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  FrameParser parser(stream);
  if (mode != static_cast<int>(Mode::EveryMacroblock) &&
      mode != static_cast<int>(Mode::CodedFlags)) {
    return VELTRA_OK;
  }
  const bool flags = mode == static_cast<int>(Mode::CodedFlags);
  const bool hasChroma = colour != 0;
  const bool keepChroma = storeChroma == 1;
  const std::size_t macroblocks =
      static_cast<std::size_t>(width / kMacroblockSide) * (height / kMacroblockSide);
  for (std::size_t m = 0; m < macroblocks; ++m) {
    const std::size_t offset = m * kBlockCoefficients;
    if (flags && !parser.readFlag()) {
      setFlat(yBlocks + offset);
      if (hasChroma) {
        setFlat(uBlocks + offset);
        setFlat(vBlocks + offset);
      }
      continue;
    }
    parser.readLumaRecord(yBlocks + offset);
    if (hasChroma) {
      parser.readChromaRecord(keepChroma ? uBlocks + offset : nullptr);
      parser.readChromaRecord(keepChroma ? vBlocks + offset : nullptr);
    }
  }
  return VELTRA_OK;
}
