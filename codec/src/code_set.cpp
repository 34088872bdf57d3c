#include "codec/code_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ostrel::codec {
namespace {

using veltra::CodeClass;
using veltra::kLongBase;
using veltra::kLongMBits;
using veltra::kLongMStep;
using veltra::kLongPrefix;
using veltra::kLongTStep;
using veltra::kPrefixClasses;

constexpr int kLongClassValues = 2 << kLongMBits;  // t and m together

constexpr std::size_t magnitudesWithCode() {
  std::size_t count = 0;
  for (const CodeClass& c : kPrefixClasses) {
    count += std::size_t{1} << c.extraBits;
  }
  return count + kLongClassValues;
}

// The positive magnitudes with a code, preceded by 0, in increasing order (the classes
// follow each other in increasing magnitude).
constexpr auto kMagnitudes = [] {
  std::array<int, 1 + magnitudesWithCode()> m{};
  std::size_t n = 0;
  m[n++] = 0;
  for (const CodeClass& c : kPrefixClasses) {
    for (int k = 0; k < (1 << c.extraBits); ++k) {
      m[n++] = c.base + c.step * k;
    }
  }
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < (1 << kLongMBits); ++k) {
      m[n++] = kLongBase + kLongTStep * t + kLongMStep * k;
    }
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

// The parts of a magnitude that has a code.
MagnitudeParts magnitudeParts(int magnitude) {
  auto ones = [](unsigned n) { return (uint32_t{1} << n) - 1u; };
  for (unsigned u = 0; u < kLongPrefix; ++u) {
    const CodeClass& c = kPrefixClasses[u];
    if (magnitude <= c.last()) {
      const int m = c.step == 0 ? 0 : (magnitude - c.base) / c.step;
      return {ones(u) << 1, u + 1, static_cast<uint32_t>(m), c.extraBits};
    }
  }
  // Eleven ones, then t, then (after the sign) the bits m.
  const int t = (magnitude - kLongBase) / kLongTStep;
  const int m = ((magnitude - kLongBase) % kLongTStep) / kLongMStep;
  return {(ones(kLongPrefix) << 1) | static_cast<uint32_t>(t), kLongPrefix + 1,
          static_cast<uint32_t>(m), kLongMBits};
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
