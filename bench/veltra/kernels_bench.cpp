// Decoder kernels on a 704 x 576 picture, each group through the library's exports with the
// scalar and then the SSE2 kernels selected: stages, colour conversion and resampling.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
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

// Runs `work` on the shared picture for every iteration with the kernel set selected; skips
// the benchmark, with no iteration, where the machine lacks the set.
template <typename Work>
void runOnPicture(benchmark::State& state, veltra::KernelSet set, const Work& work) {
  if (!veltra::selectKernels(set)) {
    state.SkipWithError("kernel set not available");
    return;
  }
  Picture& p = picture();
  for (auto _ : state) {
    work(p);
    benchmark::ClobberMemory();
  }
}

void firstStage(benchmark::State& state, veltra::KernelSet set) {
  runOnPicture(state, set, [](Picture& p) {
    UnDoWaveletFirstStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight);
  });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBlocks) * 3);
}

// The first two stages rewrite their blocks in place; each is run on the same blocks again and
// again, which costs the same each time.
void secondStage(benchmark::State& state, veltra::KernelSet set) {
  runOnPicture(state, set, [](Picture& p) {
    UnDoWaveletSecondStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight, 1);
  });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBlocks) * 3);
}

void lastStages(benchmark::State& state, veltra::KernelSet set, int inter) {
  runOnPicture(state, set, [&](Picture& p) {
    UnDoWaveletLastStageY(p.y.data(), p.yPlane.data(), kWidth, kHeight, 2, inter);
    UnDoWaveletLastStageCbCr(p.u.data(), p.v.data(), p.uPlane.data(), p.vPlane.data(), kWidth,
                             kHeight, 2, inter);
  });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPixels) * 2);
}

// One frame's stage sequence: first, second, last luma and last chroma stages.
void allStages(benchmark::State& state, veltra::KernelSet set) {
  runOnPicture(state, set, [](Picture& p) {
    UnDoWaveletFirstStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight);
    UnDoWaveletSecondStage(p.y.data(), p.u.data(), p.v.data(), 1, kWidth, kHeight, 1);
    UnDoWaveletLastStageY(p.y.data(), p.yPlane.data(), kWidth, kHeight, 2, 1);
    UnDoWaveletLastStageCbCr(p.u.data(), p.v.data(), p.uPlane.data(), p.vPlane.data(), kWidth,
                             kHeight, 2, 1);
  });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void colour(benchmark::State& state, veltra::KernelSet set) {
  runOnPicture(state, set, [](Picture& p) {
    YmCrCb2RGB(p.yPlane.data(), p.uPlane.data(), p.vPlane.data(), p.rgb.data(), kWidth, kHeight);
  });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPixels));
}

void resampling(benchmark::State& state, veltra::KernelSet set) {
  runOnPicture(state, set,
               [](Picture& p) { Aproximate_to_680_512(p.grey.data(), p.resampled.data()); });
  state.SetItemsProcessed(state.iterations() * VELTRA_RESAMPLE_WIDTH * VELTRA_RESAMPLE_OUTPUT_ROWS);
}

// Every group once for each kernel set, in this order, named "group/set" (the last stages as
// "lastStages/intra_set" and "lastStages/inter_set").
[[maybe_unused]] const bool kRegistered = [] {
  using Group = void (*)(benchmark::State&, veltra::KernelSet);
  const std::pair<const char*, Group> groups[] = {
      {"firstStage/", firstStage},
      {"secondStage/", secondStage},
      {"lastStages/intra_",
       [](benchmark::State& state, veltra::KernelSet set) { lastStages(state, set, 0); }},
      {"lastStages/inter_",
       [](benchmark::State& state, veltra::KernelSet set) { lastStages(state, set, 1); }},
      {"allStages/", allStages},
      {"colour/", colour},
      {"resampling/", resampling},
  };
  const std::pair<const char*, veltra::KernelSet> sets[] = {
      {"scalar", veltra::KernelSet::Scalar},
      {"sse2", veltra::KernelSet::Sse2},
      {"avx2", veltra::KernelSet::Avx2},
  };
  for (const auto& [prefix, group] : groups) {
    for (const auto& [name, set] : sets) {
      benchmark::RegisterBenchmark((std::string(prefix) + name).c_str(), group, set);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
