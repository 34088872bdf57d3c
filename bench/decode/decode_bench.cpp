// Full decode of 704 x 576 colour frames made by the encoder: UnDoStream, the three wavelet
// stages and the colour conversion, on the scalar, SSE2 and AVX2 kernels, for an intra frame
// and for difference frames of a moving scene, at two quality settings. The parts are
// timed on their own as well, to show which one bounds the whole.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "codec/encoder.h"
#include "scene.h"
#include "veltra.h"
#include "veltra_kernels.h"

namespace {

using ostrel::codec::EncodedFrame;
using ostrel::codec::Encoder;
using ostrel::codec::EncoderSettings;
using ostrel::codec::FrameType;
using ostrel::codec::testing::DecoderDriver;
using ostrel::codec::testing::makeScenePlanes;

constexpr unsigned kWidth = 704;
constexpr unsigned kHeight = 576;
constexpr std::size_t kOutputBytes = std::size_t{kWidth} * kHeight * 4;  // blue, green, red, 0
constexpr unsigned kDifferenceFrames = 8;

enum Quality { kHigh = 0, kLow = 1 };

// One intra frame and a run of difference frames, per quality.
struct Sequence {
  EncodedFrame intra;
  std::vector<EncodedFrame> differences;
};

const Sequence& sequence(int quality) {
  static std::map<int, Sequence> made;
  auto found = made.find(quality);
  if (found != made.end()) {
    return found->second;
  }
  EncoderSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.colour = true;
  // High: level-2 details in steps of 2, level-1 in steps of 4. Low: steps of 4 and 16,
  // and small details dropped.
  settings.secondStageShift = quality == kHigh ? 1 : 2;
  settings.lastStageShiftCode = quality == kHigh ? 0 : 2;
  settings.deadZone = quality == kHigh ? 0 : 1;
  auto encoder = Encoder::create(settings);
  Sequence s;
  s.intra = *encoder->encode(makeScenePlanes(kWidth, kHeight, true, 0), FrameType::Intra);
  for (unsigned t = 1; t <= kDifferenceFrames; ++t) {
    s.differences.push_back(
        *encoder->encode(makeScenePlanes(kWidth, kHeight, true, t), FrameType::Difference));
  }
  return made.emplace(quality, std::move(s)).first->second;
}

constexpr veltra::KernelSet kSets[] = {veltra::KernelSet::Scalar, veltra::KernelSet::Sse2,
                                       veltra::KernelSet::Avx2};
constexpr const char* kSetNames[] = {"scalar", "sse2", "avx2"};

bool useKernels(benchmark::State& state) {
  const auto set = kSets[state.range(0)];
  if (!veltra::selectKernels(set)) {
    state.SkipWithError("kernel set not available");
    return false;
  }
  return true;
}

void report(benchmark::State& state, std::size_t compressedBytes) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kOutputBytes));
  state.counters["frame_kB"] = static_cast<double>(compressedBytes) / 1000.0;
  state.SetLabel(std::string(kSetNames[state.range(0)]) +
                 (state.range(1) == kHigh ? " high" : " low"));
}

void BM_FullDecodeIntra(benchmark::State& state) {
  const Sequence& s = sequence(static_cast<int>(state.range(1)));
  if (!useKernels(state)) {
    return;
  }
  DecoderDriver decoder(kWidth, kHeight, true);
  std::vector<uint8_t> rgb(kOutputBytes);
  for (auto _ : state) {
    decoder.decode(s.intra);
    YmCrCb2RGB(decoder.planes().y.data(), decoder.planes().u.data(), decoder.planes().v.data(),
               rgb.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(rgb.data());
  }
  report(state, s.intra.bytes.size());
}

void BM_FullDecodeDifference(benchmark::State& state) {
  const Sequence& s = sequence(static_cast<int>(state.range(1)));
  if (!useKernels(state)) {
    return;
  }
  DecoderDriver decoder(kWidth, kHeight, true);
  decoder.decode(s.intra);
  std::vector<uint8_t> rgb(kOutputBytes);
  std::size_t next = 0;
  std::size_t bytes = 0;
  for (const EncodedFrame& f : s.differences) {
    bytes += f.bytes.size();
  }
  for (auto _ : state) {
    // The run repeats; after the first pass the planes hold other pictures than the
    // encoder's, which changes the pixels but not the work.
    decoder.decode(s.differences[next]);
    next = (next + 1) % s.differences.size();
    YmCrCb2RGB(decoder.planes().y.data(), decoder.planes().u.data(), decoder.planes().v.data(),
               rgb.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(rgb.data());
  }
  report(state, bytes / s.differences.size());
}

// The parts of an intra decode on their own: the entropy decoding, the three stages, the
// colour conversion.
void BM_PartStream(benchmark::State& state) {
  const Sequence& s = sequence(static_cast<int>(state.range(1)));
  if (!useKernels(state)) {
    return;
  }
  std::vector<uint8_t> stream = s.intra.bytes;
  stream.resize(stream.size() + 8, 0);
  const std::size_t blockValues = std::size_t{kWidth} * kHeight;
  std::vector<int16_t> y(blockValues), u(blockValues), v(blockValues);
  for (auto _ : state) {
    UnDoStream(stream.data(), y.data(), u.data(), v.data(), 1, 1, kWidth, kHeight, 0);
    benchmark::DoNotOptimize(y.data());
  }
  report(state, s.intra.bytes.size());
}

void BM_PartStages(benchmark::State& state) {
  const Sequence& s = sequence(static_cast<int>(state.range(1)));
  if (!useKernels(state)) {
    return;
  }
  std::vector<uint8_t> stream = s.intra.bytes;
  stream.resize(stream.size() + 8, 0);
  const std::size_t blockValues = std::size_t{kWidth} * kHeight;
  std::vector<int16_t> y(blockValues), u(blockValues), v(blockValues);
  UnDoStream(stream.data(), y.data(), u.data(), v.data(), 1, 1, kWidth, kHeight, 0);
  const std::vector<int16_t> y0 = y, u0 = u, v0 = v;
  ostrel::codec::Planes planes = ostrel::codec::makePlanes(kWidth, kHeight, true);
  const unsigned lastShift = ostrel::codec::lastStageShift(s.intra.lastStageShiftCode);
  for (auto _ : state) {
    // The first two stages work in place: start each round from the decoded blocks.
    std::copy(y0.begin(), y0.end(), y.begin());
    std::copy(u0.begin(), u0.end(), u.begin());
    std::copy(v0.begin(), v0.end(), v.begin());
    UnDoWaveletFirstStage(y.data(), u.data(), v.data(), 1, kWidth, kHeight);
    UnDoWaveletSecondStage(y.data(), u.data(), v.data(), 1, kWidth, kHeight,
                           s.intra.secondStageShift);
    UnDoWaveletLastStageY(y.data(), planes.y.data(), kWidth, kHeight, lastShift, 0);
    UnDoWaveletLastStageCbCr(u.data(), v.data(), planes.u.data(), planes.v.data(), kWidth, kHeight,
                             lastShift, 0);
    benchmark::DoNotOptimize(planes.y.data());
  }
  report(state, s.intra.bytes.size());
}

void BM_PartColour(benchmark::State& state) {
  if (!useKernels(state)) {
    return;
  }
  const ostrel::codec::Planes planes = makeScenePlanes(kWidth, kHeight, true, 0);
  std::vector<uint8_t> rgb(kOutputBytes);
  for (auto _ : state) {
    YmCrCb2RGB(planes.y.data(), planes.u.data(), planes.v.data(), rgb.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(rgb.data());
  }
  report(state, 0);
}

// The encoder's own cost per 704 x 576 colour picture (forward transform, quantiser,
// records, and the closed-loop decode of its own bytes), high quality, with and without a
// bit budget of half the unbounded intra frame (which runs the dead-zone search).
void BM_Encode(benchmark::State& state) {
  const bool difference = state.range(0) != 0;
  const bool budget = state.range(1) != 0;
  EncoderSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.colour = true;
  settings.bitBudget = budget ? 480000 : 0;
  auto encoder = Encoder::create(settings);
  const ostrel::codec::Planes first = makeScenePlanes(kWidth, kHeight, true, 0);
  const ostrel::codec::Planes second = makeScenePlanes(kWidth, kHeight, true, 1);
  encoder->encode(first, FrameType::Intra);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto frame = difference ? encoder->encode(second, FrameType::Difference)
                                  : encoder->encode(first, FrameType::Intra);
    bytes = frame->bytes.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_kB"] = static_cast<double>(bytes) / 1000.0;
  state.SetLabel(std::string(difference ? "difference" : "intra") + (budget ? " budget" : ""));
}

// Arguments: kernel set (0 scalar, 1 SSE2, 2 AVX2), quality (0 high, 1 low).
void kernelsAndQualities(benchmark::internal::Benchmark* b) {
  b->ArgNames({"set", "low"});
  for (int kernels : {0, 1, 2}) {
    for (int quality : {kHigh, kLow}) {
      b->Args({kernels, quality});
    }
  }
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FullDecodeIntra)->Apply(kernelsAndQualities);
BENCHMARK(BM_FullDecodeDifference)->Apply(kernelsAndQualities);
BENCHMARK(BM_PartStream)->Apply(kernelsAndQualities);
BENCHMARK(BM_PartStages)->Apply(kernelsAndQualities);
BENCHMARK(BM_Encode)
    ->ArgNames({"difference", "budget"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartColour)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->ArgNames({"set", "low"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
