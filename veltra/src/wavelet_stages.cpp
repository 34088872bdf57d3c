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

// The first two stages go over the three block arrays side by side, a stretch of macroblocks
// at a time, in the order in which the blocks were last written, while those writes are still
// in cache: the first stage from the picture's end, where the stream decoder stopped, the
// second from its start, where the first stage stopped. Each block is transformed on its own,
// so the order does not change the result.
constexpr std::size_t kStretchBlocks = 64;

template <typename Visit>
void stretchesBackward(std::size_t count, Visit visit) {
  for (std::size_t end = count; end > 0;) {
    const std::size_t begin = end > kStretchBlocks ? end - kStretchBlocks : 0;
    visit(begin, end - begin);
    end = begin;
  }
}

template <typename Visit>
void stretchesForward(std::size_t count, Visit visit) {
  for (std::size_t begin = 0; begin < count; begin += kStretchBlocks) {
    visit(begin, count - begin < kStretchBlocks ? count - begin : kStretchBlocks);
  }
}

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
  const bool chroma = colour == kColourPlanes;
  stretchesBackward(count, [&](std::size_t first, std::size_t n) {
    const std::size_t at = first * kBlockCoefficients;
    k.firstStage(yBlocks + at, n);
    if (chroma) {
      k.firstStage(uBlocks + at, n);
      k.firstStage(vBlocks + at, n);
    }
  });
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
  const bool chroma = colour == kColourPlanes;
  stretchesForward(count, [&](std::size_t first, std::size_t n) {
    const std::size_t at = first * kBlockCoefficients;
    k.secondStage(yBlocks + at, n, shift);
    if (chroma) {
      k.secondStage(uBlocks + at, n, shift);
      k.secondStage(vBlocks + at, n, shift);
    }
  });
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
