// The forward three-level Haar decomposition of one macroblock, the inverse of the
// decoder's merges (top left = L + h + v + d, top right = L - h + v - d, bottom left =
// L + h - v - d, bottom right = L - h - v + d; vertical-only: top = L + v, bottom = L - v).
// Coefficients stay unscaled real numbers in pixel units; dividing the detail bands by
// their 2^shift is the quantiser's job.
#pragma once

namespace ostrel::codec {

// samples: 8 x 8 luma values, row by row. coefficients: 64 values in block layout.
void forwardLuma(const float* samples, float* coefficients);

// samples: 4 wide x 8 tall chroma values, row by row. coefficients: 64 values in block
// layout; indices 0 to 15 and 32 to 47 are written, the others set to 0.
void forwardChroma(const float* samples, float* coefficients);

}  // namespace ostrel::codec
