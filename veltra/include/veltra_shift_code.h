// What a stream's last-stage shift code stands for: the last stage scales the finest detail
// bands by 2^(code + 2), the sum kept to 8 bits. The intra trailer of a recording carries the
// code; the recording reader and the encoder both turn it into the shift here.
#pragma once

#include <cstdint>

namespace veltra {

constexpr std::uint8_t lastStageShift(std::uint8_t code) {
  return static_cast<std::uint8_t>(code + 2);
}

}  // namespace veltra
