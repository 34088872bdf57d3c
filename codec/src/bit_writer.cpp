/*
 * Packs bit fields most significant bit first into whole bytes and keeps at most seven leftover
 * bits in pending_ between calls. bytes() pads those bits with zeros on a copy, so writing can
 * continue after it is called.
 */
#include "codec/bit_writer.h"

namespace ostrel::codec {

void BitWriter::put(uint32_t value, unsigned count) {
  if (count == 0) {
    return;
  }
  // Keeps only the low count bits; count 32 takes the value whole because shifting a 32-bit one by
  // 32 is undefined.
  const uint64_t bits = count >= 32 ? value : (value & ((uint32_t{1} << count) - 1u));
  pending_ = (pending_ << count) | bits;
  pendingBits_ += count;
  bitCount_ += count;
  while (pendingBits_ >= 8) {
    pendingBits_ -= 8;
    bytes_.push_back(static_cast<uint8_t>(pending_ >> pendingBits_));
  }
  // Drops the bits already moved into bytes_, so pending_ holds only the 0 to 7 bits still
  // waiting.
  pending_ &= (uint64_t{1} << pendingBits_) - 1u;
}

std::vector<uint8_t> BitWriter::bytes() const {
  std::vector<uint8_t> out = bytes_;
  if (pendingBits_ > 0) {
    out.push_back(static_cast<uint8_t>(pending_ << (8 - pendingBits_)));
  }
  return out;
}

void BitWriter::clear() {
  bytes_.clear();
  pending_ = 0;
  pendingBits_ = 0;
  bitCount_ = 0;
}

}  // namespace ostrel::codec
