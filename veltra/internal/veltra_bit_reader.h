// The bit reader of the frame decoder.
//
// Bits are read most significant first from 32-bit big-endian words, which is the same as
// reading each byte most significant bit first, bytes in increasing address order.
//
// Fetch behaviour (callers size their stream buffers from it, so it is exact):
// - The reader holds a 64-bit window of fetched, unread bits, left-aligned, and always keeps
//   at least 32 of them between reads (32 to 63).
// - Construction fetches the first 32-bit word.
// - A read of n bits (n = 1 to 16) removes the n top bits of the window; when fewer than 32
//   unread bits remain, the next 32-bit word is fetched right behind them.
// - So a frame whose last used bit lies in word k (counting from 0) makes the reader fetch
//   words 0 to k + 1 and never more: the whole word after the word holding the last bit is
//   read, even when the last bit is the last bit of its word. For a frame of N bytes the
//   reader touches at most the first 4 * ceil(N / 4) + 4 <= N + 7 bytes.
//
// The reader lives on the stack of each decode call, so decoding is re-entrant.
#pragma once

#include <cstdint>

namespace veltra {

class BitReader {
 public:
  // Bits every read leaves in the window at least; also the width of one fetch.
  static constexpr unsigned kWordBits = 32;
  static constexpr unsigned kWordBytes = 4;
  // Bits a table look-up needs; always available because at least kWordBits are kept.
  static constexpr unsigned kPeekBits = 16;

  explicit BitReader(const uint8_t* stream)
      : next_(stream), window_(static_cast<uint64_t>(fetchWord()) << kWordBits) {}

  // The next n bits (1 to 16) as an unsigned number, first bit most significant.
  uint32_t readBits(unsigned n) {
    const auto result = static_cast<uint32_t>(window_ >> (kWindowBits - n));
    skipBits(n);
    return result;
  }

  // The next 16 bits without consuming them.
  uint16_t peek16() const { return static_cast<uint16_t>(window_ >> (kWindowBits - kPeekBits)); }

  // Consumes n bits (1 to 16), fetching the next word when fewer than 32 remain.
  void skipBits(unsigned n) {
    window_ <<= n;
    unread_ -= n;
    if (unread_ < kWordBits) {
      window_ |= static_cast<uint64_t>(fetchWord()) << (kWordBits - unread_);
      unread_ += kWordBits;
    }
  }

  // Address of the next word to fetch: everything before it has been read.
  const uint8_t* fetchEnd() const { return next_; }

 private:
  static constexpr unsigned kWindowBits = 64;

  uint32_t fetchWord() {
    const uint32_t word = (static_cast<uint32_t>(next_[0]) << 24) |
                          (static_cast<uint32_t>(next_[1]) << 16) |
                          (static_cast<uint32_t>(next_[2]) << 8) | static_cast<uint32_t>(next_[3]);
    next_ += kWordBytes;
    return word;
  }

  const uint8_t* next_;
  uint64_t window_;
  unsigned unread_ = kWordBits;
};

}  // namespace veltra
