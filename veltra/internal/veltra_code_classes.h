// The classes of the coefficient code, which the decoder's code tables are built from and
// the encoder writes by.
//
// A code begins with u leading 1 bits. For u = 0 to 10 a 0 bit ends the prefix, the sign bit
// follows, then `extraBits` bits m: the magnitude is base + step * m. Eleven 1 bits end the
// prefix without a 0 bit; a bit t, the sign bit and three bits m follow: the magnitude is
// 33 + 32t + 4m. Zero has no code.
#pragma once

namespace veltra {

// Leading 1 bits that end the prefix without a 0 bit.
inline constexpr unsigned kLongPrefix = 11;

struct CodeClass {
  unsigned extraBits;
  int base;
  int step;

  constexpr int last() const { return base + step * ((1 << extraBits) - 1); }
};

// The classes for u = 0 .. 10 leading 1 bits closed by a 0 bit, in increasing magnitude:
// 1 to 5 alone, 6 to 15 with one bit, the even values 16 to 30 with three bits.
inline constexpr CodeClass kPrefixClasses[kLongPrefix] = {
    {0, 1, 0}, {0, 2, 0},  {0, 3, 0},  {0, 4, 0},  {0, 5, 0},  {1, 6, 1},
    {1, 8, 1}, {1, 10, 1}, {1, 12, 1}, {1, 14, 1}, {3, 16, 2},
};

// The class of eleven leading 1 bits: magnitude kLongBase + kLongTStep * t + kLongMStep * m.
inline constexpr int kLongBase = 33;
inline constexpr int kLongTStep = 32;
inline constexpr int kLongMStep = 4;
inline constexpr unsigned kLongMBits = 3;

// The largest magnitude with a code.
inline constexpr int kMaxCodeMagnitude =
    kLongBase + kLongTStep + kLongMStep * ((1 << kLongMBits) - 1);

}  // namespace veltra
