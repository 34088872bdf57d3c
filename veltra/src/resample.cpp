// Aproximate_to_680_512: line doubling of a 680-wide grey picture into a bottom-up
// 680 x 512 picture of 32-bit pixels.
#include "veltra.h"
#include "veltra_kernels.h"

namespace {

constexpr std::size_t kWidth = VELTRA_RESAMPLE_WIDTH;
constexpr std::size_t kSourceRows = VELTRA_RESAMPLE_SOURCE_ROWS;
constexpr std::size_t kOutputRows = VELTRA_RESAMPLE_OUTPUT_ROWS;
constexpr std::size_t kRowBytes = kWidth * 4;

}  // namespace

extern "C" VELTRA_API int VELTRA_CALL Aproximate_to_680_512(const uint8_t* grey, uint8_t* output) {
  const auto& k = veltra::kernels();
  // Memory row 0 is the bottom line. Source row j goes to memory row 511 - 2j and the
  // average of rows j and j + 1 to 510 - 2j; the last source row also fills memory row 0.
  auto outputRow = [&](std::size_t memoryRow) { return output + memoryRow * kRowBytes; };
  for (std::size_t j = 0; j < kSourceRows; ++j) {
    const uint8_t* current = grey + j * kWidth;
    k.greyRow(current, outputRow(kOutputRows - 1 - 2 * j), kWidth);
    if (j + 1 < kSourceRows) {
      k.averageRow(current, current + kWidth, outputRow(kOutputRows - 2 - 2 * j), kWidth);
    }
  }
  k.greyRow(grey + (kSourceRows - 1) * kWidth, outputRow(0), kWidth);
  return VELTRA_OK;
}
