// Small helpers for tests that work on real files: a temporary file removed on scope exit,
// and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace ostrel::test {

using Bytes = std::vector<std::uint8_t>;

class TempFile {
 public:
  explicit TempFile(const std::string& stem) {
    std::random_device entropy;
    path_ =
        (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(entropy()) + ".bin"))
            .string();
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using testing::readAll;
using testing::writeAll;

inline Bytes randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (std::uint8_t& b : bytes) {
    b = static_cast<std::uint8_t>(generator());
  }
  return bytes;
}

}  // namespace ostrel::test
