// Arbitrary bytes as the content of a file handed to the mark reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "media/integrity_mark.h"

namespace {

const std::string& scratchPath() {
  static const std::string path = [] {
    std::random_device entropy;
    return (std::filesystem::temp_directory_path() /
            ("fuzz_integrity_mark_" + std::to_string(entropy()) + ".bin"))
        .string();
  }();
  return path;
}

struct ScratchRemover {
  ~ScratchRemover() {
    std::error_code ignored;
    std::filesystem::remove(scratchPath(), ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchRemover remover;
  std::FILE* file = std::fopen(scratchPath().c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) {
    return 0;
  }
  const ostrel::MarkReport report = ostrel::readIntegrityMark(scratchPath());
  if (report.pathPrefix.size() > ostrel::kMarkPathSize) {
    std::abort();
  }
  return 0;
}
