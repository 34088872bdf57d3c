// Decoder kernels on a 704 x 576 picture, each group through the library's exports with the
// scalar and then the SSE2 kernels selected: stages, colour conversion and resampling.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "veltra.h"
#include "veltra_kernels.h"

namespace {

constexpr unsigned kWidth = 704;
constexpr unsigned kHeight = 576;
constexpr std::size_t kBlocks = (kWidth / 8) * (kHeight / 8);
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

// Inputs shaped like decoded pictures: small coefficients around a mid-grey mean.
struct Picture {
  std::vector<int16_t> y, u, v;
  std::vector<uint8_t> yPlane, uPlane, vPlane, rgb, grey, resampled;

  Picture()
      : y(kBlocks * VELTRA_BLOCK_COEFFICIENTS),
        u(y.size()),
        v(y.size()),
        yPlane(kPixels),
        uPlane(kPixels / 2),
        vPlane(kPixels / 2),
        rgb(kPixels * 4),
        grey(VELTRA_RESAMPLE_WIDTH * VELTRA_RESAMPLE_SOURCE_ROWS),
        resampled(VELTRA_RESAMPLE_WIDTH * 4 * VELTRA_RESAMPLE_OUTPUT_ROWS) {
    std::mt19937 rng(704576);
    std::uniform_int_distribution<int> detail(-40, 40), byte(0, 255);
    for (auto* blocks : {&y, &u, &v}) {
      for (std::size_t i = 0; i < blocks->size(); ++i) {
        (*blocks)[i] =
            static_cast<int16_t>(i % VELTRA_BLOCK_COEFFICIENTS == 0 ? byte(rng) : detail(rng));
      }
    }
    for (auto* bytes : {&yPlane, &uPlane, &vPlane, &grey}) {
      for (uint8_t& b : *bytes) {
        b = static_cast<uint8_t>(byte(rng));
      }
    }
  }
};

Picture& picture() {
  static Picture p;
  return p;
}

bool use(benchmark::State& state, veltra::KernelSet set) {
  if (!veltra::selectKernels(set)) {
    state.SkipWithError("kernel set not available");
    return false;
  }
  return true;
}

void firstStage(benchmark::State& state, veltra::KernelSet set) {
  if (!use(state, set)) {
    return;
  }
  Picture& p = picture();
  for (auto _ : state) {
    UnDoWaveletFirstStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBlocks) * 3);
}

// The first two stages rewrite their blocks in place; each is run on the same blocks again and
// again, which costs the same each time.
void secondStage(benchmark::State& state, veltra::KernelSet set) {
  if (!use(state, set)) {
    return;
  }
  Picture& p = picture();
  for (auto _ : state) {
    UnDoWaveletSecondStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBlocks) * 3);
}

void lastStages(benchmark::State& state, veltra::KernelSet set, int inter) {
  if (!use(state, set)) {
    return;
  }
  Picture& p = picture();
  for (auto _ : state) {
    UnDoWaveletLastStageY(p.y.data(), p.yPlane.data(), kWidth, kHeight, 2, inter);
    UnDoWaveletLastStageCbCr(p.u.data(), p.v.data(), p.uPlane.data(), p.vPlane.data(), kWidth,
                             kHeight, 2, inter);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels) * 2);
}

// One frame's stage sequence: first, second, last luma and last chroma stages.
void allStages(benchmark::State& state, veltra::KernelSet set) {
  if (!use(state, set)) {
    return;
  }
  Picture& p = picture();
  for (auto _ : state) {
    UnDoWaveletFirstStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight);
    UnDoWaveletSecondStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight, 1);
    UnDoWaveletLastStageY(p.y.data(), p.yPlane.data(), kWidth, kHeight, 2, 1);
    UnDoWaveletLastStageCbCr(p.u.data(), p.v.data(), p.uPlane.data(), p.vPlane.data(), kWidth,
                             kHeight, 2, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void colour(benchmark::State& state, veltra::KernelSet set) {
  if (!use(state, set)) {
    return;
  }
  Picture& p = picture();
  for (auto _ : state) {
    YmCrCb2RGB(p.yPlane.data(), p.uPlane.data(), p.vPlane.data(), p.rgb.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void resampling(benchmark::State& state, veltra::KernelSet set) {
  if (!use(state, set)) {
    return;
  }
  Picture& p = picture();
  for (auto _ : state) {
    Aproximate_to_680_512(p.grey.data(), p.resampled.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * VELTRA_RESAMPLE_WIDTH * VELTRA_RESAMPLE_OUTPUT_ROWS);
}

using veltra::KernelSet;
BENCHMARK_CAPTURE(firstStage, scalar, KernelSet::Scalar);
BENCHMARK_CAPTURE(firstStage, sse2, KernelSet::Sse2);
BENCHMARK_CAPTURE(firstStage, avx2, KernelSet::Avx2);
BENCHMARK_CAPTURE(secondStage, scalar, KernelSet::Scalar);
BENCHMARK_CAPTURE(secondStage, sse2, KernelSet::Sse2);
BENCHMARK_CAPTURE(secondStage, avx2, KernelSet::Avx2);
BENCHMARK_CAPTURE(lastStages, intra_scalar, KernelSet::Scalar, 0);
BENCHMARK_CAPTURE(lastStages, intra_sse2, KernelSet::Sse2, 0);
BENCHMARK_CAPTURE(lastStages, intra_avx2, KernelSet::Avx2, 0);
BENCHMARK_CAPTURE(lastStages, inter_scalar, KernelSet::Scalar, 1);
BENCHMARK_CAPTURE(lastStages, inter_sse2, KernelSet::Sse2, 1);
BENCHMARK_CAPTURE(lastStages, inter_avx2, KernelSet::Avx2, 1);
BENCHMARK_CAPTURE(allStages, scalar, KernelSet::Scalar);
BENCHMARK_CAPTURE(allStages, sse2, KernelSet::Sse2);
BENCHMARK_CAPTURE(allStages, avx2, KernelSet::Avx2);
BENCHMARK_CAPTURE(colour, scalar, KernelSet::Scalar);
BENCHMARK_CAPTURE(colour, sse2, KernelSet::Sse2);
BENCHMARK_CAPTURE(colour, avx2, KernelSet::Avx2);
BENCHMARK_CAPTURE(resampling, scalar, KernelSet::Scalar);
BENCHMARK_CAPTURE(resampling, sse2, KernelSet::Sse2);
BENCHMARK_CAPTURE(resampling, avx2, KernelSet::Avx2);

}  // namespace

BENCHMARK_MAIN();
