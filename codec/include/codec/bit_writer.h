// BitWriter: the mirror image of the decoder's bit reader.
//
// The decoder reads big-endian 32-bit words most significant bit first, which is the same
// as reading each byte most significant bit first, bytes in increasing address order. The
// writer appends bits in that order and pads the last byte with zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel::codec {

class BitWriter {
 public:
  // Appends the low `count` bits of `value` (count 0 to 32), most significant first.
  void put(uint32_t value, unsigned count);

  std::size_t bitCount() const { return bitCount_; }

  // The bytes written so far, the last one completed with zero bits.
  std::vector<uint8_t> bytes() const;

  void clear();

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pending_ = 0;      // bits not yet in bytes_, right-aligned
  unsigned pendingBits_ = 0;  // 0 to 7 between calls
  std::size_t bitCount_ = 0;
};

// Counts bits instead of writing them; has the same put() so that one routine can both
// measure and write a frame.
class BitCounter {
 public:
  void put(uint32_t /*value*/, unsigned count) { bitCount_ += count; }
  std::size_t bitCount() const { return bitCount_; }

 private:
  std::size_t bitCount_ = 0;
};

}  // namespace ostrel::codec
