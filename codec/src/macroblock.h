// The macroblock layout the encoder writes, which is the decoder's own (veltra_format.h),
// and which component a block belongs to.
#pragma once

#include <cstddef>

#include "veltra_format.h"

namespace ostrel::codec {

using veltra::kBlockCoefficients;
using veltra::kChromaBlockWidth;
using veltra::kDetailOrder;
using veltra::kFlatMean;
using veltra::kGroupSize;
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

enum class Component { Luma, Chroma };

}  // namespace ostrel::codec
