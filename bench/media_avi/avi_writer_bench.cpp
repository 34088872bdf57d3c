// One second of video (25 pictures of 680 x 512, the decoder's output size) written through
// AviOutput with each installed compressor, close and mark included. The uncompressed "dib"
// run is the reference of the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "media/avi_output.h"
#include "media/compressors.h"

namespace {

// The decoder's output size.
constexpr std::int32_t kWidth = 680;
constexpr std::int32_t kHeight = 512;
constexpr int kPicturesPerSecond = 25;
// 40 ms per picture, which matches the 25 pictures per second.
constexpr std::int32_t kFramePeriodMs = 40;

// Each picture's pattern is shifted by f, so consecutive pictures differ as they would in moving
// video; the byte casts wrap every value modulo 256.
std::vector<ostrel::Bitmap24> movingPictures() {
  std::vector<ostrel::Bitmap24> pictures;
  for (int f = 0; f < kPicturesPerSecond; ++f) {
    ostrel::Bitmap24 b = ostrel::Bitmap24::bottomUp(kWidth, kHeight);
    for (std::size_t y = 0; y < b.rows(); ++y) {
      std::uint8_t* row = b.displayRow(y);
      for (std::size_t x = 0; x < static_cast<std::size_t>(kWidth); ++x) {
        row[x * 3 + 0] = static_cast<std::uint8_t>(x + f * 3);
        row[x * 3 + 1] = static_cast<std::uint8_t>(y + f);
        row[x * 3 + 2] = static_cast<std::uint8_t>((x ^ y) + f * 5);
      }
    }
    pictures.push_back(std::move(b));
  }
  return pictures;
}

void writeOneSecond(benchmark::State& state, ostrel::FourCc handler) {
  const std::vector<ostrel::Bitmap24> pictures = movingPictures();
  // The process id in the name keeps separate runs from sharing a file; every iteration rewrites
  // the same path.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("ostrel_bench_avi_" + std::to_string(::getpid()) + ".avi"))
                               .string();
  for (auto _ : state) {
    std::unique_ptr<ostrel::AviOutput> avi = ostrel::AviOutput::open(path, kFramePeriodMs);
    // Options start value-initialised, and only the handler is chosen.
    ostrel::CompressOptions options{};
    options.handler = handler;
    avi->chooseVideoCompression(&pictures[0], &options, false, nullptr);
    for (const ostrel::Bitmap24& p : pictures) {
      avi->writeFrame(&p);
    }
    avi->close();
  }
  // Iterations times 25 pictures, divided by the elapsed time, gives pictures per second.
  state.counters["pictures/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPicturesPerSecond, benchmark::Counter::kIsRate);
  // Removed once, after all the iterations.
  std::filesystem::remove(path);
}

// Runs during static initialisation, before BENCHMARK_MAIN, and registers one benchmark per
// available compressor, named after it and timed in wall-clock time.
const bool registered = [] {
  for (const ostrel::CompressorInfo& info : ostrel::knownCompressors()) {
    if (info.available) {
      benchmark::RegisterBenchmark(("BM_WriteOneSecond/" + info.name).c_str(), writeOneSecond,
                                   info.handler)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
