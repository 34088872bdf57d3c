// Fuzz target of the frame decoder: picture geometry and call arguments from the first
// bytes, the rest is the compressed frame, padded as veltra.h documents for untrusted data.
// Runs the whole decode (stream, three stages, colour) on any kernel set. Pictures reach
// 16 x 16 macroblocks, so that in both modes most of the frame goes through the stream
// decoder's bulk reader and only the end through the word reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "veltra.h"
#include "veltra_kernels.h"

namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr unsigned kMaxMacroblocksPerSide = 16;
constexpr veltra::KernelSet kSets[] = {veltra::KernelSet::Scalar, veltra::KernelSet::Sse2,
                                       veltra::KernelSet::Avx2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) {
    return 0;
  }
  const unsigned width = 8 * (1 + data[0] % kMaxMacroblocksPerSide);
  const unsigned height = 8 * (1 + data[1] % kMaxMacroblocksPerSide);
  const int colour = data[2] & 1;
  const int storeChroma = (data[2] >> 1) & 3;  // 1 stores, 0/2/3 discard
  const int mode = (data[2] >> 3) & 3;         // 0, 1, and 2/3 decode nothing
  const int inter = (data[2] >> 5) & 1;
  // Any kernel set (scalar where the build or the processor has not the one asked for).
  if (!veltra::selectKernels(kSets[(data[2] >> 6) % 3])) {
    veltra::selectKernels(veltra::KernelSet::Scalar);
  }
  const unsigned shift1 = data[3] % 20;
  const unsigned shift2 = data[4] % 20;
  const std::size_t blocks = static_cast<std::size_t>(width / 8) * (height / 8);
  // Exactly the documented worst case: ASan reports any read beyond it.
  std::vector<uint8_t> stream(VELTRA_MAX_STREAM_BYTES(width, height), data[5]);
  std::memcpy(stream.data(), data + kHeaderBytes, std::min(stream.size(), size - kHeaderBytes));
  std::vector<int16_t> y(blocks * VELTRA_BLOCK_COEFFICIENTS), u(y.size()), v(y.size());
  std::vector<uint8_t> yPlane(static_cast<std::size_t>(width) * height, 0x80);
  std::vector<uint8_t> uPlane(yPlane.size() / 2, 0x80), vPlane(yPlane.size() / 2, 0x80);
  std::vector<uint8_t> rgb(yPlane.size() * 4);
  UnDoStream(stream.data(), y.data(), u.data(), v.data(), colour, storeChroma, width, height, mode);
  UnDoWaveletFirstStage(y.data(), u.data(), v.data(), colour, width, height);
  UnDoWaveletSecondStage(y.data(), u.data(), v.data(), colour, width, height, shift1);
  UnDoWaveletLastStageY(y.data(), yPlane.data(), width, height, shift2, inter);
  UnDoWaveletLastStageCbCr(u.data(), v.data(), uPlane.data(), vPlane.data(), width, height, shift2,
                           inter);
  YmCrCb2RGB(yPlane.data(), uPlane.data(), vPlane.data(), rgb.data(), width, height);
  return 0;
}
