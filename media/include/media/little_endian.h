// Integers stored least significant byte first: the byte order of every file and message
// this system reads or writes (RIFF and WAV headers, bitmaps, the recording's trailers,
// spool records, trace datagrams, the mark's cipher blocks).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace ostrel {

// The value of the sizeof(T) bytes at `bytes`.
template <std::unsigned_integral T>
constexpr T loadLittleEndian(const std::uint8_t* bytes) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value = static_cast<T>(value | static_cast<T>(static_cast<T>(bytes[i]) << (8 * i)));
  }
  return value;
}

// Writes `value` as sizeof(T) bytes at `bytes`.
template <std::unsigned_integral T>
constexpr void storeLittleEndian(std::uint8_t* bytes, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace ostrel
