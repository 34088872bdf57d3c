#include "mkrec/format.h"

namespace ostrel::mkrec {

// Processes each byte least significant bit first; an empty span gives 0.
uint8_t crc8(std::span<const uint8_t> bytes) {
  constexpr uint8_t kReflectedPolynomial = 0x8C;
  uint8_t crc = 0;
  for (uint8_t data : bytes) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool low = ((crc ^ data) & 1U) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (low) {
        crc ^= kReflectedPolynomial;
      }
      data = static_cast<uint8_t>(data >> 1);
    }
  }
  return crc;
}

// An empty span gives kCheckSalt itself.
uint8_t saltedXor(std::span<const uint8_t> bytes) {
  uint8_t x = 0;
  for (uint8_t b : bytes) {
    x ^= b;
  }
  return static_cast<uint8_t>(x ^ kCheckSalt);
}

}  // namespace ostrel::mkrec
