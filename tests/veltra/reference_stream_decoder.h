// The plain frame parser the library's UnDoStream is checked against: one bit reader that
// fetches 32-bit words as the fetch rule describes, one code at a time, one branch per flag.
// It records how far it read, so a test can give the library exactly that many bytes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "veltra_code_table.h"

namespace veltra_test {

// Parses a frame the slow way so the library's UnDoStream can be checked against it. decode walks
// the macroblocks; each holds 64 coefficients at offset m * 64 in every plane. A macroblock is
// either flat (in mode 1, after a 0 flag) or a low group for coefficients 0..15 followed by detail
// groups. Groups read presence flags and nibble masks through Reader, then one table code per set
// mask bit through code(). Reader fills a 64-bit window one big-endian 32-bit word at a time, and
// its count of fetched bytes is what decode returns.
class ReferenceStreamDecoder {
 public:
  // Decodes like UnDoStream(stream, y, u, v, colour, storeChroma, width, height, mode) for
  // a valid size; returns the number of stream bytes read.
  static std::size_t decode(const uint8_t* stream, int16_t* y, int16_t* u, int16_t* v, int colour,
                            int storeChroma, unsigned width, unsigned height, int mode) {
    Reader bits(stream);
    // Modes other than 0 and 1 decode nothing, but the constructor already fetched one word, so
    // this returns 4.
    if (mode != 0 && mode != 1) {
      return bits.bytesRead(stream);
    }
    const std::size_t macroblocks = std::size_t{width / 8} * (height / 8);
    for (std::size_t m = 0; m < macroblocks; ++m) {
      const std::size_t offset = m * 64;
      // In mode 1 a 0 bit marks a flat macroblock, which takes no further bits. flat writes u and
      // v whenever colour is set, whatever storeChroma is.
      if (mode == 1 && bits.read(1) == 0) {
        flat(y + offset);
        if (colour != 0) {
          flat(u + offset);
          flat(v + offset);
        }
        continue;
      }
      lowGroup(bits, y + offset);
      for (std::size_t first : {16u, 32u, 48u}) {
        detailGroup(bits, y + offset, first);
      }
      if (colour != 0) {
        for (int16_t* chroma : {u, v}) {
          // Chroma bits are parsed even when storeChroma is not 1; a null block only discards the
          // values. Coefficients 0..15 and 32..47 are the only ones written in a chroma block.
          int16_t* block = storeChroma == 1 ? chroma + offset : nullptr;
          lowGroup(bits, block);
          detailGroup(bits, block, 32);
        }
      }
    }
    return bits.bytesRead(stream);
  }

 private:
  class Reader {
   public:
    // The first word fills the top half of the window, and unread_ starts at its 32 bits.
    explicit Reader(const uint8_t* stream) : next_(stream) { window_ = uint64_t{fetch()} << 32; }
    uint32_t peek16() const { return static_cast<uint32_t>(window_ >> 48); }
    uint32_t read(unsigned n) {
      // n must be 1..32. The value is the top n bits of the window, so read(3) on a window
      // starting 101 gives 5.
      const auto value = static_cast<uint32_t>(window_ >> (64 - n));
      skip(n);
      return value;
    }
    void skip(unsigned n) {
      window_ <<= n;
      unread_ -= n;
      if (unread_ < 32) {
        // Refills once fewer than 32 bits remain, placing the next word just below the valid bits:
        // with 30 left it is shifted by 2 into bits 33..2. unread_ therefore stays within 32..63,
        // so peek16 always sees 16 real bits.
        window_ |= uint64_t{fetch()} << (32 - unread_);
        unread_ += 32;
      }
    }
    // Counts whole fetched words, so the result includes the 32 to 63 look-ahead bits not yet
    // consumed.
    std::size_t bytesRead(const uint8_t* stream) const {
      return static_cast<std::size_t>(next_ - stream);
    }

   private:
    uint32_t fetch() {
      const uint32_t word = (uint32_t{next_[0]} << 24) | (uint32_t{next_[1]} << 16) |
                            (uint32_t{next_[2]} << 8) | next_[3];
      next_ += 4;
      return word;
    }
    const uint8_t* next_;
    uint64_t window_ = 0;
    unsigned unread_ = 32;
  };

  static void flat(int16_t* block) {
    std::fill_n(block, 64, int16_t{0});
    block[0] = 128;
  }

  // The entry for the next 16 bits gives the code's length and value, and only that length is
  // consumed.
  static int16_t code(Reader& bits) {
    const uint16_t entry = veltra::codeTable().entry(static_cast<uint16_t>(bits.peek16()));
    bits.skip(veltra::CodeTable::length(entry));
    return veltra::CodeTable::value(entry);
  }

  static void lowGroup(Reader& bits, int16_t* block) {
    const uint32_t present = bits.read(3);
    // The three unconditional bits land at mask bits 14..12, which are coefficients 1..3. Flags 2,
    // 1 and 0 then add nibbles for coefficients 4..7, 8..11 and 12..15, in that order.
    uint32_t mask = bits.read(3) << 12;
    for (unsigned flag = 3; flag-- > 0;) {
      if ((present >> flag) & 1u) {
        mask |= bits.read(4) << (4 * flag);
      }
    }
    // The mean is an unsigned 8-bit field, 0..255, stored as coefficient 0 without a table code.
    const auto mean = static_cast<int16_t>(bits.read(8));
    if (block != nullptr) {
      std::fill_n(block, 16, int16_t{0});
      block[0] = mean;
    }
    for (unsigned k = 1; k < 16; ++k) {
      if ((mask >> (15 - k)) & 1u) {
        const int16_t value = code(bits);
        if (block != nullptr) {
          block[k] = value;
        }
      }
    }
  }

  static void detailGroup(Reader& bits, int16_t* block, std::size_t first) {
    static constexpr uint8_t kTileOrder[16] = {0, 1, 4,  5,  2,  3,  6,  7,
                                               8, 9, 12, 13, 10, 11, 14, 15};
    uint32_t mask = 0;
    // A 0 bit means the whole group is zero and no codes follow.
    if (bits.read(1) != 0) {
      const uint32_t present = bits.read(4);
      for (unsigned flag = 4; flag-- > 0;) {
        if ((present >> flag) & 1u) {
          mask |= bits.read(4) << (4 * flag);
        }
      }
    }
    if (block != nullptr) {
      std::fill_n(block + first, 16, int16_t{0});
    }
    for (unsigned i = 0; i < 16; ++i) {
      if ((mask >> (15 - i)) & 1u) {
        const int16_t value = code(bits);
        if (block != nullptr) {
          // Stream position i goes to first + kTileOrder[i], so i = 2 writes first + 4 and i = 4
          // writes first + 2. Read as a 4 x 4 area, the values arrive as four 2 x 2 squares.
          block[first + kTileOrder[i]] = value;
        }
      }
    }
  }
};

}  // namespace veltra_test
