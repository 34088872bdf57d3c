// The three inverse wavelet stages.
#include "veltra.h"
#include "veltra_format.h"
#include "veltra_kernels.h"

namespace veltra {
namespace {

std::size_t macroblockCount(unsigned width, unsigned height) {
  return static_cast<std::size_t>(width / kMacroblockSide) * (height / kMacroblockSide);
}

using RowKernel = void (*)(const int16_t*, std::size_t, uint8_t*, std::size_t, unsigned);

// Runs a last-stage row kernel over every macroblock row of one plane.
void lastStage(RowKernel kernel, const int16_t* blocks, uint8_t* plane, unsigned width,
               unsigned height, std::size_t planeWidth, unsigned shift) {
  const std::size_t perRow = width / kMacroblockSide;
  for (unsigned row = 0; row < height / kMacroblockSide; ++row) {
    kernel(blocks + row * perRow * kBlockCoefficients, perRow,
           plane + static_cast<std::size_t>(row) * kMacroblockSide * planeWidth, planeWidth, shift);
  }
}

// The first two stages transform U and V only for this exact colour value.
constexpr int kColourPlanes = 1;

}  // namespace
}  // namespace veltra

extern "C" VELTRA_API int VELTRA_CALL UnDoWaveletFirstStage(int16_t* yBlocks, int16_t* uBlocks,
                                                            int16_t* vBlocks, int colour,
                                                            unsigned width, unsigned height) {
  using namespace veltra;
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  const std::size_t count = macroblockCount(width, height);
  const WaveletKernels& k = kernels();
  k.firstStage(yBlocks, count);
  if (colour == kColourPlanes) {
    k.firstStage(uBlocks, count);
    k.firstStage(vBlocks, count);
  }
  return VELTRA_OK;
}

extern "C" VELTRA_API int VELTRA_CALL UnDoWaveletSecondStage(int16_t* yBlocks, int16_t* uBlocks,
                                                             int16_t* vBlocks, int colour,
                                                             unsigned width, unsigned height,
                                                             unsigned shift) {
  using namespace veltra;
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  const std::size_t count = macroblockCount(width, height);
  const WaveletKernels& k = kernels();
  k.secondStage(yBlocks, count, shift);
  if (colour == kColourPlanes) {
    k.secondStage(uBlocks, count, shift);
    k.secondStage(vBlocks, count, shift);
  }
  return VELTRA_OK;
}

extern "C" VELTRA_API int VELTRA_CALL UnDoWaveletLastStageY(const int16_t* yBlocks, uint8_t* yPlane,
                                                            unsigned width, unsigned height,
                                                            unsigned shift, int inter) {
  using namespace veltra;
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  const WaveletKernels& k = kernels();
  lastStage(inter != 0 ? k.lumaInter : k.lumaIntra, yBlocks, yPlane, width, height, width, shift);
  return VELTRA_OK;
}

extern "C" VELTRA_API int VELTRA_CALL UnDoWaveletLastStageCbCr(const int16_t* uBlocks,
                                                               const int16_t* vBlocks,
                                                               uint8_t* uPlane, uint8_t* vPlane,
                                                               unsigned width, unsigned height,
                                                               unsigned shift, int inter) {
  using namespace veltra;
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  const WaveletKernels& k = kernels();
  const RowKernel kernel = inter != 0 ? k.chromaInter : k.chromaIntra;
  lastStage(kernel, uBlocks, uPlane, width, height, width / 2, shift);
  lastStage(kernel, vBlocks, vPlane, width, height, width / 2, shift);
  return VELTRA_OK;
}
