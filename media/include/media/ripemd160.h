// RIPEMD-160 message digest, in memory and over files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrel {

inline constexpr std::size_t kRipemd160DigestSize = 20;
inline constexpr std::size_t kRipemd160BlockSize = 64;
// Files are read in pieces of this many bytes.
inline constexpr std::size_t kRipemd160FilePieceSize = 1024;

using Ripemd160Digest = std::array<std::uint8_t, kRipemd160DigestSize>;

// Incremental hashing: update any number of times, then finish once.
class Ripemd160 {
 public:
  Ripemd160();
  void update(std::span<const std::uint8_t> bytes);
  Ripemd160Digest finish();

 private:
  std::array<std::uint32_t, 5> chain_;
  std::array<std::uint8_t, kRipemd160BlockSize> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t byteCount_ = 0;
};

// Digest of a byte range held in memory.
Ripemd160Digest hashRipemd160(std::span<const std::uint8_t> bytes);

// Digest of a file's whole content; 20 zero bytes when the file cannot be opened or read.
// Returned by value, so calls never share a buffer.
Ripemd160Digest hashFileRipemd160(const std::string& path);

// Digest of the first `byteCount` bytes of a file; nothing when the file cannot be opened
// or holds fewer bytes.
std::optional<Ripemd160Digest> hashFilePrefixRipemd160(const std::string& path,
                                                       std::uint64_t byteCount);

}  // namespace ostrel
