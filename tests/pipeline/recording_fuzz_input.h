// The input of the recording fuzz targets: the first byte is a mode, the rest the recording.
// Mode bit 0 gives all-zero stop images (so zero blocks become section marks) instead of the
// recorder's; bit 1 makes the source's reads ragged, up to 15 bytes (bits 2 to 5) longer
// than a block. The targets give the remaining bits their own meanings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "reader_fakes.h"

namespace ostrel::testing {

struct RecordingFuzzInput {
  // Nothing for an empty input, which has no mode byte.
  static std::optional<RecordingFuzzInput> from(const uint8_t* data, size_t size) {
    if (size == 0) {
      return std::nullopt;
    }
    return RecordingFuzzInput{data[0], std::vector<uint8_t>(data + 1, data + size)};
  }

  StopImages stopImages() const { return (mode & 1) ? StopImages{} : recorderStopImages(); }

  // The recording as a source; it takes the bytes.
  std::unique_ptr<MemorySource> takeSource() {
    auto source = std::make_unique<MemorySource>(std::move(recording));
    if (mode & 2) {
      source->maxPiece = kBlockSize + (mode >> 2 & 0x0F);  // ragged short reads
    }
    return source;
  }

  uint8_t mode = 0;
  std::vector<uint8_t> recording;
};

}  // namespace ostrel::testing
