// The Blowfish block cipher with its published initial tables, in electronic codebook mode
// over 8-byte groups whose two 32-bit halves are read little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel {

inline constexpr std::size_t kBlowfishRounds = 16;
inline constexpr std::size_t kBlowfishPWords = kBlowfishRounds + 2;
inline constexpr std::size_t kBlowfishSBoxCount = 4;
inline constexpr std::size_t kBlowfishSBoxSize = 256;
inline constexpr std::size_t kBlowfishGroupSize = 8;
inline constexpr std::size_t kBlowfishMaxKeyBytes = 56;

class BlowfishContext {
 public:
  // Loads the published initial P-array and S-boxes.
  BlowfishContext();
  // Overwrites the key-dependent tables with the initial ones, kept from being optimised
  // away, so no key material stays in memory.
  ~BlowfishContext();
  BlowfishContext(const BlowfishContext&) = delete;
  BlowfishContext& operator=(const BlowfishContext&) = delete;

  // Zero-terminated key: nothing happens for a null or empty key; otherwise the tables are
  // reloaded and the standard key schedule runs over the key's characters.
  void setKey(const char* key);
  // Key as raw bytes (may hold zero bytes); nothing happens for an empty key.
  void setKey(std::span<const std::uint8_t> key);

  // Enciphers / deciphers in place; nothing happens unless length is a multiple of 8.
  void encryptBuffer(std::uint8_t* data, std::size_t length) const;
  void decryptBuffer(std::uint8_t* data, std::size_t length) const;

  // The block function on two halves (left is the first half).
  void encryptHalves(std::uint32_t& left, std::uint32_t& right) const;
  void decryptHalves(std::uint32_t& left, std::uint32_t& right) const;

 private:
  void loadInitialTables();
  std::uint32_t feistel(std::uint32_t x) const;

  std::array<std::uint32_t, kBlowfishPWords> p_;
  std::array<std::array<std::uint32_t, kBlowfishSBoxSize>, kBlowfishSBoxCount> s_;
};

}  // namespace ostrel
