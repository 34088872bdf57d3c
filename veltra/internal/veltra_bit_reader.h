// The bit readers of the frame decoder.
//
// Bits are read most significant first from 32-bit big-endian words, which is the same as
// reading each byte most significant bit first, bytes in increasing address order.
//
// Fetch behaviour (callers size their stream buffers from it, so it is exact):
// - The reader holds a 64-bit window of fetched, unread bits, left-aligned, and always keeps
//   at least 32 of them between reads (32 to 63).
// - Construction fetches the first 32-bit word.
// - A read of n bits removes the n top bits of the window; when fewer than 32 unread bits
//   remain, the next 32-bit word is fetched right behind them.
// - So a frame whose last used bit lies in word k (counting from 0) makes the reader fetch
//   words 0 to k + 1 and never more: the whole word after the word holding the last bit is
//   read, even when the last bit is the last bit of its word. For a frame of N bytes the
//   reader touches at most the first 4 * ceil(N / 4) + 4 <= N + 7 bytes.
//
// BitReader keeps exactly that behaviour. BulkBitReader is the fast reader of the middle of a
// frame: it loads 8 bytes at a time from any byte position, so it may only be used where the
// rest of the frame is known to consume at least kBulkLeadBits more bits than the position it
// reads at; the fetch rule above then already covers every byte it loads (see
// BulkBitReader). Both take the same calls, so one parser serves both.
//
// The readers live on the stack of each decode call, so decoding is re-entrant.
//
// Every member is always inlined: the AVX2 set's stream parser compiles this header with more
// instruction set extensions than the baseline, and no out-of-line copy made there may stand in
// for the baseline parser's (the linker keeps one copy of an inline function).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veltra {

// Bits a reader can always show with peek() right after refill() (and, for BitReader, at
// any time).
inline constexpr unsigned kReaderSureBits = 32;

class BitReader {
 public:
  // Bits every read leaves in the window at least; also the width of one fetch.
  static constexpr unsigned kWordBits = 32;
  static constexpr unsigned kWordBytes = 4;

  [[gnu::always_inline]] explicit BitReader(const uint8_t* stream)
      : next_(stream), window_(static_cast<uint64_t>(fetchWord()) << kWordBits) {}

  // A reader that continues at bit `position` of `stream` in the state the reader started at
  // the stream's beginning would have there: the word holding that bit and, unless the
  // position starts a word, the word after it fetched.
  [[gnu::always_inline]] BitReader(const uint8_t* stream, std::size_t position)
      : next_(stream + position / kWordBits * kWordBytes),
        window_(static_cast<uint64_t>(fetchWord()) << kWordBits) {
    const auto offset = static_cast<unsigned>(position % kWordBits);
    if (offset != 0) {
      skipBits(offset);
    }
  }

  // The next n bits (1 to 16) as an unsigned number, first bit most significant.
  [[gnu::always_inline]] uint32_t readBits(unsigned n) {
    const uint32_t result = peek(n);
    skipBits(n);
    return result;
  }

  // The next n bits (1 to 32) without consuming them.
  [[gnu::always_inline]] uint32_t peek(unsigned n) const {
    return static_cast<uint32_t>(window_ >> (kWindowBits - n));
  }

  // Nothing to do: this reader refills on every read.
  [[gnu::always_inline]] void refill() {}

  // Consumes n bits (1 to 32), fetching the next word when fewer than 32 remain.
  [[gnu::always_inline]] void skipBits(unsigned n) {
    window_ <<= n;
    unread_ -= n;
    if (unread_ < kWordBits) {
      window_ |= static_cast<uint64_t>(fetchWord()) << (kWordBits - unread_);
      unread_ += kWordBits;
    }
  }

  // Address of the next word to fetch: everything before it has been read.
  [[gnu::always_inline]] const uint8_t* fetchEnd() const { return next_; }

 private:
  static constexpr unsigned kWindowBits = 64;

  [[gnu::always_inline]] uint32_t fetchWord() {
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

// The fast reader. The window holds `valid_` unread bits, left-aligned; refill() tops it up
// to 56..63 bits with one 8-byte load from `next_`, the byte after the last one taken into the
// window. That load depends only on the previous refill, not on the bits read since, so it
// does not wait on the decoding.
//
// A refill made at position p loads bits up to p + 126 at most: next_ lies at most 63 bits
// after p and the load takes 64 bits from there. The fetch rule reads the frame up to bit
// 32 * ceil(q / 32) + 31 >= q + 31 when the frame ends at bit q, which covers them whenever
// q >= p + kBulkLeadBits (95 would do). So this reader reads no byte the word reader would not, as
// long as it stops (by handing its position to a BitReader) while the rest of the frame is sure to
// take at least kBulkLeadBits more bits.
class BulkBitReader {
 public:
  // Bits a refill leaves in the window at least: the reads and peeks between two refills
  // may span this many.
  static constexpr unsigned kRefillBits = 56;
  static constexpr unsigned kBulkLeadBits = 96;

  [[gnu::always_inline]] explicit BulkBitReader(const uint8_t* stream) : next_(stream) { refill(); }

  [[gnu::always_inline]] void refill() {
    uint64_t bytes;
    std::memcpy(&bytes, next_, sizeof bytes);
    window_ |= bigEndian(bytes) >> valid_;
    next_ += (kWindowBits - 1 - valid_) / 8;
    valid_ |= kRefillBits;
  }

  [[gnu::always_inline]] uint32_t peek(unsigned n) const {
    return static_cast<uint32_t>(window_ >> (kWindowBits - n));
  }

  [[gnu::always_inline]] uint32_t readBits(unsigned n) {
    const uint32_t result = peek(n);
    skipBits(n);
    return result;
  }

  [[gnu::always_inline]] void skipBits(unsigned n) {
    window_ <<= n;
    valid_ -= n;
  }

  // Bits consumed from the start of the stream.
  [[gnu::always_inline]] std::size_t position(const uint8_t* stream) const {
    return static_cast<std::size_t>(next_ - stream) * 8 - valid_;
  }

 private:
  static constexpr unsigned kWindowBits = 64;

  [[gnu::always_inline]] static uint64_t bigEndian(uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      return __builtin_bswap64(v);
    }
    return v;
  }

  const uint8_t* next_;
  uint64_t window_ = 0;
  unsigned valid_ = 0;
};

}  // namespace veltra
