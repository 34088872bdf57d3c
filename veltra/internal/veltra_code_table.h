// The code table: one look-up decodes any variable-length coefficient code.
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

  uint16_t entry(uint16_t nextBits) const { return entries_[nextBits]; }

  static unsigned length(uint16_t entry) { return entry >> 8; }
  static int8_t value(uint16_t entry) { return static_cast<int8_t>(entry & 0xFF); }

 private:
  std::array<uint16_t, kEntries> entries_;
};

// The table of the loaded library, built when the library is loaded; read-only afterwards.
const CodeTable& codeTable();

}  // namespace veltra
