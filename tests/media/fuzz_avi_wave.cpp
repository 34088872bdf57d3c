// Fuzz target: a WAV image of any content handed to AviOutput::addWave from memory. The
// writer must refuse or store it without reading outside the image, and close cleanly.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "media/avi_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("ostrel_fuzz_avi_wave_" + std::to_string(::getpid()) + ".avi"))
                                      .string();
  std::unique_ptr<ostrel::AviOutput> avi = ostrel::AviOutput::open(path, 40);
  if (avi == nullptr) {
    return 0;
  }
  const ostrel::WaveImage image{data, size};
  (void)avi->addWave(image);
  avi->close();
  std::filesystem::remove(path);
  return 0;
}
