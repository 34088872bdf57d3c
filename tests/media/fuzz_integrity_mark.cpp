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

// One scratch file per process, removed when the process ends.
class ScratchFile {
 public:
  ScratchFile() {
    std::random_device entropy;
    path_ = (std::filesystem::temp_directory_path() /
             ("fuzz_integrity_mark_" + std::to_string(entropy()) + ".bin"))
                .string();
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  std::FILE* file = std::fopen(scratch.path().c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) {
    return 0;
  }
  const ostrel::MarkReport report = ostrel::readIntegrityMark(scratch.path());
  if (report.pathPrefix.size() > ostrel::kMarkPathSize) {
    std::abort();
  }
  return 0;
}
