// Times hashFileRipemd160 over one file: prints the digest as hex and the wall time.
// Usage: bench_ripemd_file FILE
#include <chrono>
#include <cstdio>

#include "media/ripemd160.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const ostrel::Ripemd160Digest digest = ostrel::hashFileRipemd160(argv[1]);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  for (std::uint8_t b : digest) {
    std::printf("%02x", b);
  }
  std::printf(" %.4f\n", elapsed.count());
  return 0;
}
