#include "veltra_code_table.h"

#include "veltra_code_classes.h"

namespace veltra {
namespace {

// Bits of the longest code, and of the table index.
constexpr unsigned kTableIndexBits = 16;

// Decodes the code at the top of a 16-bit index by the rule: bit reads from the top.
uint16_t decodeByRule(uint32_t index) {
  unsigned position = 0;  // bits consumed
  auto bit = [&]() { return (index >> (kTableIndexBits - 1 - position++)) & 1u; };
  auto bits = [&](unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) {
      v = (v << 1) | bit();
    }
    return v;
  };
  unsigned ones = 0;
  while (ones < kLongPrefix && ((index >> (kTableIndexBits - 1 - ones)) & 1u) != 0) {
    ++ones;
  }
  position = ones;
  int magnitude = 0;
  bool negative = false;
  if (ones < kLongPrefix) {
    ++position;  // the 0 bit that ends the prefix
    negative = bit() != 0;
    const CodeClass& c = kPrefixClasses[ones];
    magnitude = c.base + c.step * static_cast<int>(bits(c.extraBits));
  } else {
    const unsigned t = bit();
    negative = bit() != 0;
    const unsigned m = bits(kLongMBits);
    magnitude = kLongBase + kLongTStep * static_cast<int>(t) + kLongMStep * static_cast<int>(m);
  }
  const int value = negative ? -magnitude : magnitude;
  return static_cast<uint16_t>((position << 8) | static_cast<uint8_t>(static_cast<int8_t>(value)));
}

}  // namespace

CodeTable::CodeTable() {
  for (uint32_t i = 0; i < kEntries; ++i) {
    entries_[i] = decodeByRule(i);
  }
}

const CodeTable& codeTable() {
  static const CodeTable table;
  return table;
}

CodeRunTable::CodeRunTable(const CodeTable& codes) {
  for (uint32_t index = 0; index < kEntries; ++index) {
    uint64_t entry = 0;
    unsigned used = 0;  // bits of the index taken by the codes so far
    unsigned k = 0;
    for (; k < kMaxCodes; ++k) {
      // The rest of the index at the top of 16 bits; the bits below it are 0 and matter only
      // to codes that do not fit, which end the run.
      const auto rest = static_cast<uint16_t>((index << (kTableIndexBits - kIndexBits)) << used);
      const uint16_t code = codes.entry(rest);
      const unsigned length = CodeTable::length(code);
      if (used + length > kIndexBits) {
        break;
      }
      used += length;
      entry |= static_cast<uint64_t>(static_cast<uint8_t>(CodeTable::value(code))) << (8 * k);
      entry |= static_cast<uint64_t>(used) << (kLengthShift + kLengthBits * k);
    }
    for (unsigned rest = k; rest < kMaxCodes; ++rest) {
      entry |= static_cast<uint64_t>(used) << (kLengthShift + kLengthBits * rest);
    }
    entry |= static_cast<uint64_t>(k) << kCountShift;
    entries_[index] = entry;
  }
}

const CodeRunTable& codeRunTable() {
  static const CodeRunTable table(codeTable());
  return table;
}

namespace {
// Builds the tables while the library loads, so no decode call pays for them.
[[maybe_unused]] const CodeRunTable& kBuiltAtLoad = codeRunTable();
}  // namespace

}  // namespace veltra
