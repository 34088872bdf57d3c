// The code table against an independent decoder that lists every code as a bit string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra_code_table.h"

namespace {

// Checks the code table against an independent listing of all its codes as bit strings. A code is
// u ones closed by a zero (u up to 10), then a sign bit and 0, 1 or 3 magnitude bits; or it is
// eleven ones followed by a range bit, a sign bit and three magnitude bits. The first test takes
// every 16-bit table index and requires that exactly one listed code is a prefix of its bits, with
// the entry's length and value matching that code. The second test pins single codes and whole
// index ranges to values worked out by hand.
struct Code {
  std::string bits;  // stream order
  int value;
};

// Writes the low width bits of v, most significant first: binary(5, 3) gives "101", and binary(0,
// 0) gives an empty string, so classes without magnitude bits add nothing.
std::string binary(unsigned v, unsigned width) {
  std::string s;
  for (unsigned i = width; i-- > 0;) {
    s += ((v >> i) & 1u) ? '1' : '0';
  }
  return s;
}

// Every code of the format, written out: prefix of u ones (closed by 0 when u <= 10),
// sign, magnitude bits.
std::vector<Code> allCodes() {
  struct Class {
    unsigned ones, extraBits;
    int base, step;
  };
  // Each row is {ones, extraBits, base, step}, and the magnitude is base + step * m. Row {5, 1, 6,
  // 1} gives 111110 s m, so "11111001" is +7. Row {10, 3, 16, 2} reaches 16 + 2 * 7 = 30 with a
  // 15-bit code.
  const Class classes[] = {{0, 0, 1, 0},  {1, 0, 2, 0},  {2, 0, 3, 0},  {3, 0, 4, 0},
                           {4, 0, 5, 0},  {5, 1, 6, 1},  {6, 1, 8, 1},  {7, 1, 10, 1},
                           {8, 1, 12, 1}, {9, 1, 14, 1}, {10, 3, 16, 2}};
  std::vector<Code> codes;
  for (const Class& c : classes) {
    for (unsigned sign = 0; sign < 2; ++sign) {
      for (unsigned m = 0; m < (1u << c.extraBits); ++m) {
        const int magnitude = c.base + c.step * static_cast<int>(m);
        codes.push_back({std::string(c.ones, '1') + "0" + binary(sign, 1) + binary(m, c.extraBits),
                         sign ? -magnitude : magnitude});
      }
    }
  }
  // With eleven ones no zero closes the prefix. Bit t picks base 33 or 65, and three bits step by
  // 4, so these 16-bit codes reach up to 93.
  for (unsigned t = 0; t < 2; ++t) {
    for (unsigned sign = 0; sign < 2; ++sign) {
      for (unsigned m = 0; m < 8; ++m) {
        const int magnitude = 33 + 32 * static_cast<int>(t) + 4 * static_cast<int>(m);
        codes.push_back({std::string(11, '1') + binary(t, 1) + binary(sign, 1) + binary(m, 3),
                         sign ? -magnitude : magnitude});
      }
    }
  }
  return codes;
}

TEST(CodeTable, EveryEntryIsTheUniqueCodeThatPrefixesItsIndex) {
  const std::vector<Code> codes = allCodes();
  // That is 10 codes for classes 0 to 4, 20 for classes 5 to 9, 16 for class 10 and 32 eleven-ones
  // codes.
  ASSERT_EQ(codes.size(), 78u);
  const veltra::CodeTable& table = veltra::codeTable();
  for (unsigned index = 0; index < veltra::CodeTable::kEntries; ++index) {
    const std::string bits = binary(index, 16);
    const Code* match = nullptr;
    for (const Code& code : codes) {
      if (bits.compare(0, code.bits.size(), code.bits) == 0) {
        ASSERT_EQ(match, nullptr) << "two codes prefix index " << index;
        match = &code;
      }
    }
    ASSERT_NE(match, nullptr) << "no code prefixes index " << index;
    const uint16_t entry = table.entry(static_cast<uint16_t>(index));
    ASSERT_EQ(veltra::CodeTable::length(entry), match->bits.size()) << "index " << index;
    ASSERT_EQ(veltra::CodeTable::value(entry), match->value) << "index " << index;
  }
}

TEST(CodeTable, StatedCodesAndRanges) {
  struct Case {
    const char* bits;
    int value;
  };
  const Case cases[] = {{"00", 1},
                        {"01", -1},
                        {"101", -2},
                        {"11111001", 7},
                        {"111111111101111", -30},
                        {"1111111111110000", 65},
                        {"1111111111111111", -93}};
  const veltra::CodeTable& table = veltra::codeTable();
  for (const Case& c : cases) {
    std::string bits = c.bits;
    const std::size_t length = bits.size();
    // Zero padding makes the index whose top bits are the code; the bits past the code's length
    // must not change the entry.
    bits.resize(16, '0');
    const uint16_t entry = table.entry(static_cast<uint16_t>(std::stoul(bits, nullptr, 2)));
    EXPECT_EQ(veltra::CodeTable::length(entry), length) << c.bits;
    EXPECT_EQ(veltra::CodeTable::value(entry), c.value) << c.bits;
  }
  struct Range {
    unsigned first, last, length;
    int value;
  };
  // Indexes starting 00 are +1 and those starting 01 are -1, both with length 2; 0x8000..0x9FFF
  // start 100 and are +2 with length 3.
  const Range ranges[] = {{0, 16383, 2, 1}, {16384, 32767, 2, -1}, {32768, 40959, 3, 2}};
  for (const Range& r : ranges) {
    for (unsigned i = r.first; i <= r.last; ++i) {
      const uint16_t entry = table.entry(static_cast<uint16_t>(i));
      ASSERT_EQ(veltra::CodeTable::length(entry), r.length) << i;
      ASSERT_EQ(veltra::CodeTable::value(entry), r.value) << i;
    }
  }
  // 0xFFE0..0xFFE7 are eleven ones with t = 0 and sign 0, so the low three bits m give 33 + 4 * m.
  for (unsigned i = 65504; i <= 65511; ++i) {
    const uint16_t entry = table.entry(static_cast<uint16_t>(i));
    EXPECT_EQ(veltra::CodeTable::length(entry), 16u);
    EXPECT_EQ(veltra::CodeTable::value(entry), 33 + 4 * static_cast<int>(i & 7u));
  }
}

}  // namespace
