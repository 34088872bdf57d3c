// Stand-in for libFuzzer's main in ordinary builds: runs a fuzz entry point over the
// files of its seed folder and over seeded pseudo-random inputs, so the sanitizer
// builds exercise every parser on every test run. Usage: <target> [--runs=N] [DIR|FILE]...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      runs = std::strtol(argv[i] + 7, nullptr, 10);
      continue;
    }
    std::filesystem::path p(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(p)) {
        if (entry.is_regular_file()) {
          std::ifstream in(entry.path(), std::ios::binary);
          seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
          runFile(entry.path());
        }
      }
    } else if (std::filesystem::is_regular_file(p, ec)) {
      runFile(p);
    } else {
      // A seed folder that is missing would make the replay pass without testing anything.
      std::fprintf(stderr, "fuzz driver: no seed folder or file %s\n", argv[i]);
      return 1;
    }
  }
  // Random inputs of growing size, and mutations of the seeds (byte flips, cuts).
  std::mt19937_64 rng(20261212);
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> input;
    if (!seeds.empty() && (r % 2 == 0)) {
      input = seeds[static_cast<size_t>(rng() % seeds.size())];
      const size_t flips = 1 + rng() % 16;
      for (size_t f = 0; f < flips && !input.empty(); ++f) {
        input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
      if (!input.empty() && rng() % 4 == 0) {
        input.resize(rng() % input.size());
      }
    } else {
      const size_t size = static_cast<size_t>(rng() % (64 + 64 * (r % 64)));
      input.resize(size);
      for (auto& b : input) {
        b = static_cast<uint8_t>(rng());
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("fuzz driver: %ld random runs, %zu seed files\n", runs, seeds.size());
  return 0;
}
