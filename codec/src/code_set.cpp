#include "codec/code_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ostrel::codec {
namespace {

// Code classes by their count u of leading 1 bits: u = 0 to 4 carry the magnitudes 1 to 5
// alone; u = 5 to 9 carry a first magnitude plus one bit; u = 10 carries 16 + 2m with three
// bits m; u = 11 (no closing 0 bit) carries 33 + 32t + 4m.
constexpr int kLongPrefix = 11;
constexpr int kEvenClassPrefix = 10;
constexpr int kEvenClassBase = 16;
constexpr int kStep4Base = 33;
constexpr int kStep4HalfRange = 32;

// The 39 positive magnitudes with a code, preceded by 0, in increasing order.
constexpr std::array<int, 40> kMagnitudes = [] {
  std::array<int, 40> m{};
  int n = 0;
  m[n++] = 0;
  for (int v = 1; v <= 15; ++v) {
    m[n++] = v;
  }
  for (int v = 16; v <= 30; v += 2) {
    m[n++] = v;
  }
  for (int v = 33; v <= 93; v += 4) {
    m[n++] = v;
  }
  return m;
}();

// Magnitude code without the sign bit: prefix bits, then the sign goes between prefix and
// magnitude bits. Returns the prefix (ones and the closing zero), the bits after the sign
// and their count.
struct MagnitudeParts {
  uint32_t prefix;
  unsigned prefixLength;
  uint32_t tail;
  unsigned tailLength;
};

MagnitudeParts magnitudeParts(int magnitude) {
  auto ones = [](unsigned n) { return (uint32_t{1} << n) - 1u; };
  if (magnitude <= 5) {
    const unsigned u = static_cast<unsigned>(magnitude - 1);
    return {ones(u) << 1, u + 1, 0, 0};
  }
  if (magnitude <= 15) {
    const unsigned u = 5 + static_cast<unsigned>(magnitude - 6) / 2;
    return {ones(u) << 1, u + 1, static_cast<uint32_t>(magnitude - 6) % 2, 1};
  }
  if (magnitude <= 30) {
    return {ones(kEvenClassPrefix) << 1, kEvenClassPrefix + 1,
            static_cast<uint32_t>(magnitude - kEvenClassBase) / 2, 3};
  }
  // Eleven ones, then t, then (after the sign) three bits m.
  const int t = (magnitude - kStep4Base) / kStep4HalfRange;
  const int m = ((magnitude - kStep4Base) % kStep4HalfRange) / 4;
  return {(ones(kLongPrefix) << 1) | static_cast<uint32_t>(t), kLongPrefix + 1,
          static_cast<uint32_t>(m), 3};
}

}  // namespace

bool hasCode(int value) {
  const int magnitude = std::abs(value);
  if (magnitude == 0 || magnitude > kMaxCodeMagnitude) {
    return false;
  }
  return std::binary_search(kMagnitudes.begin(), kMagnitudes.end(), magnitude);
}

CodeWord codeWord(int value) {
  if (!hasCode(value)) {
    return {};
  }
  const MagnitudeParts p = magnitudeParts(std::abs(value));
  const uint32_t sign = value < 0 ? 1u : 0u;
  CodeWord word;
  word.length = p.prefixLength + 1 + p.tailLength;
  word.bits = (((p.prefix << 1) | sign) << p.tailLength) | p.tail;
  return word;
}

int nearestCodeValue(double value, int maxMagnitude) {
  const double magnitude = std::fabs(value);
  // Largest allowed entry of kMagnitudes.
  const auto limitIt =
      std::upper_bound(kMagnitudes.begin(), kMagnitudes.end(), std::max(maxMagnitude, 0));
  const auto last = limitIt - 1;
  int chosen;
  if (magnitude >= *last) {
    chosen = *last;
  } else {
    // First magnitude above the value; the one before it is at most the value.
    const auto upper = std::upper_bound(kMagnitudes.begin(), last + 1, magnitude,
                                        [](double x, int m) { return x < m; });
    const auto lower = upper - 1;
    chosen = (magnitude - *lower <= *upper - magnitude) ? *lower : *upper;
  }
  return value < 0 ? -chosen : chosen;
}

int maxMagnitudeForShift(unsigned shift) {
  if (shift >= 15) {
    return 0;
  }
  const int bound = kMaxCoefficient >> shift;
  const auto it = std::upper_bound(kMagnitudes.begin(), kMagnitudes.end(), bound);
  return *(it - 1);
}

int quantiseDetail(double value, unsigned shift, int deadZone) {
  if (shift >= 15) {
    return 0;
  }
  const double coded = std::ldexp(value, -static_cast<int>(shift));
  if (deadZone > 0 && std::fabs(coded) <= deadZone) {
    return 0;
  }
  return nearestCodeValue(coded, maxMagnitudeForShift(shift));
}

}  // namespace ostrel::codec
