// The code tables: one look-up decodes any variable-length coefficient code, or a run of
// short ones.
//
// The accessors are always inlined, for the reason given in veltra_bit_reader.h.
#pragma once

#include <array>
#include <cstdint>

namespace veltra {

// 65536 entries indexed by the next 16 bits of the stream (first bit most significant).
// Each entry is (code length << 8) | (code value as an unsigned byte): the length of the
// code that begins those 16 bits (2 to 16) and its value (-93 to 93, never 0).
class CodeTable {
 public:
  static constexpr std::size_t kEntries = 1u << 16;

  CodeTable();

  [[gnu::always_inline]] uint16_t entry(uint16_t nextBits) const { return entries_[nextBits]; }

  [[gnu::always_inline]] static unsigned length(uint16_t entry) { return entry >> 8; }
  [[gnu::always_inline]] static int8_t value(uint16_t entry) {
    return static_cast<int8_t>(entry & 0xFF);
  }

 private:
  std::array<uint16_t, kEntries> entries_;
};

// The codes that lie wholly inside the next kIndexBits bits of the stream, up to kMaxCodes
// of them: the run a single look-up decodes. Small enough to stay in the first-level cache.
// Entry layout (64 bits):
//   bits 0..39   the values of codes 1 to 5, one signed byte each (code k in byte k - 1;
//                bytes of absent codes are 0);
//   bits 40..59  the bits the first k codes take together, for k = 1 to 5, four bits each;
//                k beyond the run's codes counts only those (so a caller that wants up to k
//                codes need not know how many the run has);
//   bits 60..63  the number of codes in the run, 0 when the first code is longer than
//                kIndexBits.
class CodeRunTable {
 public:
  static constexpr unsigned kIndexBits = 10;
  static constexpr unsigned kMaxCodes = 5;
  static constexpr std::size_t kEntries = std::size_t{1} << kIndexBits;

  explicit CodeRunTable(const CodeTable& codes);

  [[gnu::always_inline]] uint64_t entry(uint32_t nextBits) const { return entries_[nextBits]; }

  [[gnu::always_inline]] static unsigned count(uint64_t entry) {
    return static_cast<unsigned>(entry >> kCountShift);
  }
  // Bits the first min(k, count) codes of the run take (k = 1 to kMaxCodes).
  [[gnu::always_inline]] static unsigned length(uint64_t entry, unsigned k) {
    return static_cast<unsigned>(entry >> (kLengthShift - kLengthBits + kLengthBits * k)) &
           kLengthMask;
  }
  [[gnu::always_inline]] static int8_t value(uint64_t entry, unsigned k) {  // k = 0 to count - 1
    return static_cast<int8_t>(entry >> (8 * k));
  }

 private:
  static constexpr unsigned kLengthShift = 40;
  static constexpr unsigned kLengthBits = 4;
  static constexpr unsigned kLengthMask = (1u << kLengthBits) - 1;
  static constexpr unsigned kCountShift = 60;

  std::array<uint64_t, kEntries> entries_;
};

// The tables of the loaded library, built when the library is loaded; read-only afterwards.
const CodeTable& codeTable();
const CodeRunTable& codeRunTable();

}  // namespace veltra
