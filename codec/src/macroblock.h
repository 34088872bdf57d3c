// The macroblock layout the encoder writes, which is the decoder's own (veltra_format.h),
// and which component a block belongs to.
#pragma once

#include <cstddef>

#include "veltra_format.h"

namespace ostrel::codec {

using veltra::kBlockCoefficients;
using veltra::kChromaBlockWidth;
using veltra::kFlatMean;
using veltra::kLevel1BandSize;
using veltra::kLevel1Diagonal;
using veltra::kLevel1Horizontal;
using veltra::kLevel1Vertical;
using veltra::kLevel2BandSize;
using veltra::kLevel2Diagonal;
using veltra::kLevel2Horizontal;
using veltra::kLevel2Vertical;
using veltra::kMacroblockSide;
using veltra::kMaxMean;
using veltra::kMeanIndex;

// Coefficients of one group of a block record: the low group (the mean, level 3 and
// level 2, indices below kLevel1Horizontal) or one level-1 band.
inline constexpr std::size_t kGroupSize = kLevel1BandSize;
static_assert(kLevel1Horizontal == kGroupSize);

enum class Component { Luma, Chroma };

}  // namespace ostrel::codec
