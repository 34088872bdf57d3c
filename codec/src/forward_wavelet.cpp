/*
 * Computes the forward Haar decomposition of one macroblock. forwardLuma splits the 8 x 8 samples
 * into 2 x 2 squares, storing level-1 details and a 4 x 4 low band. forwardCoarseLevels splits
 * that low band twice more into level-2 details and four top coefficients. forwardChroma builds
 * the same 4 x 4 low band by averaging row pairs only, then shares the coarse levels.
 */
#include "forward_wavelet.h"

#include <algorithm>

#include "macroblock.h"

namespace ostrel::codec {
namespace {

struct HaarSplit {
  float low, horizontal, vertical, diagonal;
};

// Inverse of the decoder's 2 x 2 merge for the square (a b / c d).
HaarSplit haarSplit(float a, float b, float c, float d) {
  // Example: a=4, b=2, c=2, d=0 gives low 2, horizontal 1, vertical 1, diagonal 0; the decoder's L
  // + h + v + d restores 4.
  return {(a + b + c + d) * 0.25f, (a - b + c - d) * 0.25f, (a + b - c - d) * 0.25f,
          (a - b - c + d) * 0.25f};
}

// The two coarse levels on a 4 x 4 low band (row by row): level 2 into indices 4 to 15,
// level 3 into indices 0 to 3.
void forwardCoarseLevels(const float* low4x4, float* coefficients) {
  float low2x2[4];
  for (unsigned r = 0; r < 2; ++r) {
    for (unsigned c = 0; c < 2; ++c) {
      // The low band has a row stride of 4, so s[4] and s[5] are the row below; r=1, c=1 starts at
      // index 10.
      const float* s = low4x4 + 2 * r * 4 + 2 * c;
      const HaarSplit split = haarSplit(s[0], s[1], s[4], s[5]);
      const unsigned at = 2 * r + c;
      low2x2[at] = split.low;
      coefficients[kLevel2Horizontal + at] = split.horizontal;
      coefficients[kLevel2Vertical + at] = split.vertical;
      coefficients[kLevel2Diagonal + at] = split.diagonal;
    }
  }
  const HaarSplit top = haarSplit(low2x2[0], low2x2[1], low2x2[2], low2x2[3]);
  coefficients[0] = top.low;
  coefficients[1] = top.horizontal;
  coefficients[2] = top.vertical;
  coefficients[3] = top.diagonal;
}

}  // namespace

void forwardLuma(const float* samples, float* coefficients) {
  float low[16];
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      // The top-left sample of square (r, c); s[kMacroblockSide] lies one sample row below it.
      const float* s = samples + 2 * r * kMacroblockSide + 2 * c;
      const HaarSplit split = haarSplit(s[0], s[1], s[kMacroblockSide], s[kMacroblockSide + 1]);
      const unsigned at = 4 * r + c;
      low[at] = split.low;
      coefficients[kLevel1Horizontal + at] = split.horizontal;
      coefficients[kLevel1Vertical + at] = split.vertical;
      coefficients[kLevel1Diagonal + at] = split.diagonal;
    }
  }
  forwardCoarseLevels(low, coefficients);
}

void forwardChroma(const float* samples, float* coefficients) {
  // The loop writes only the level-1 vertical band, so this fill is what leaves the horizontal and
  // diagonal bands at zero.
  std::fill(coefficients, coefficients + kBlockCoefficients, 0.0f);
  float low[16];
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      // Chroma is already 4 wide, so column c is used as is; only rows 2r and 2r+1 are paired.
      const float top = samples[2 * r * kChromaBlockWidth + c];
      const float bottom = samples[(2 * r + 1) * kChromaBlockWidth + c];
      const unsigned at = 4 * r + c;
      low[at] = (top + bottom) * 0.5f;
      coefficients[kLevel1Vertical + at] = (top - bottom) * 0.5f;
    }
  }
  forwardCoarseLevels(low, coefficients);
}

}  // namespace ostrel::codec
