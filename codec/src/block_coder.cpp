/*
 * Turns a block's real coefficients into the values a record carries, and tests whether a
 * quantised block equals the flat block. Both look only at the indices that the component's record
 * holds.
 */
#include "block_coder.h"

#include <algorithm>
#include <cmath>

namespace ostrel::codec {
namespace {

bool carriedByRecord(std::size_t index, Component component) {
  // Luma records carry every index; chroma records carry only the low group and the level-1
  // vertical group, so every other chroma index is forced to zero.
  if (component == Component::Luma || index < kLevel1Horizontal) {
    return true;
  }
  return index >= kLevel1Vertical && index < kLevel1Vertical + kLevel1BandSize;
}

}  // namespace

void quantiseBlock(const float* coefficients, Component component,
                   const QuantiserSettings& settings, int16_t* out) {
  // Rounds half up before clamping to 0..kMaxMean; for example, 127.5 becomes 128.
  const double mean = std::floor(static_cast<double>(coefficients[kMeanIndex]) + 0.5);
  out[kMeanIndex] = static_cast<int16_t>(std::clamp(mean, 0.0, static_cast<double>(kMaxMean)));
  for (std::size_t i = 1; i < kBlockCoefficients; ++i) {
    if (!carriedByRecord(i, component)) {
      out[i] = 0;
      continue;
    }
    // Level-3 bands (below kLevel2Horizontal) are unscaled; level-2 and level-1 bands use their
    // effective shifts.
    const unsigned shift = i < kLevel2Horizontal   ? 0u
                           : i < kLevel1Horizontal ? settings.secondStageShift
                                                   : settings.lastStageShift;
    out[i] = static_cast<int16_t>(quantiseDetail(coefficients[i], shift, settings.deadZone));
  }
}

bool isFlatBlock(const int16_t* block, Component component) {
  if (block[kMeanIndex] != kFlatMean) {
    return false;
  }
  for (std::size_t i = 1; i < kBlockCoefficients; ++i) {
    if (carriedByRecord(i, component) && block[i] != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace ostrel::codec
