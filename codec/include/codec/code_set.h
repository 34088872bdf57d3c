// The variable-length code of the coefficient values and the quantiser onto it.
//
// The code carries the values +-1 to +-15, the even values +-16 to +-30, +-33 to +-61 in
// steps of 4 and +-65 to +-93 in steps of 4 (78 codes, 2 to 16 bits). Zero has no code:
// zero coefficients are expressed by the significance masks.
#pragma once

#include <cstdint>

#include "veltra_code_classes.h"

namespace ostrel::codec {

// Largest magnitude that has a code.
using veltra::kMaxCodeMagnitude;
// Largest magnitude of a coefficient that the decoder keeps in 16 bits.
inline constexpr int kMaxCoefficient = 32767;

struct CodeWord {
  uint32_t bits = 0;    // right-aligned, first bit most significant
  unsigned length = 0;  // 2 to 16; 0 for a value without a code
};

// True for the 78 non-zero values that have a code.
bool hasCode(int value);

// The code of a value; length 0 when the value has none.
CodeWord codeWord(int value);

// The value nearest to `value` among zero and the values with a code whose magnitude is
// at most `maxMagnitude`; a tie goes to the smaller magnitude (the shorter code).
int nearestCodeValue(double value, int maxMagnitude = kMaxCodeMagnitude);

// Largest coded magnitude m for which m * 2^shift still fits a signed 16-bit
// coefficient (0 when none does, for instance for shift 15 or more).
int maxMagnitudeForShift(unsigned shift);

// The quantiser of one detail coefficient: `value` is in pixel units, the decoder
// multiplies the coded value by 2^shift. Magnitudes of at most `deadZone` coded steps
// become 0; others go to the nearest value with a code that the shift keeps in 16 bits.
int quantiseDetail(double value, unsigned shift, int deadZone);

}  // namespace ostrel::codec
