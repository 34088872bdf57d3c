/*
 * Blowfish over 8-byte groups. A context starts from the initial tables, setKey mixes a key into
 * them, and encryptBuffer and decryptBuffer run the rounds on each group in place. Key setup
 * encrypts a running block that starts at zero and writes each result back over the P words and
 * then over every S-box entry. The destructor overwrites the tables with the initial ones.
 */
#include "media/blowfish.h"

#include <cstring>

#include "blowfish_tables.h"
#include "media/little_endian.h"
#include "media/secure_wipe.h"

namespace ostrel {
namespace {

// Hands every 8-byte group of `data` to `cipher` as two little-endian halves and stores what
// it makes of them in place. A null buffer, or one that is not a whole number of groups, is
// left as it is.
template <typename Cipher>
void cipherGroups(std::uint8_t* data, std::size_t length, const Cipher& cipher) {
  // All or nothing: a 12-byte buffer is left wholly untouched, not ciphered up to its last whole
  // group.
  if (data == nullptr || length % kBlowfishGroupSize != 0) {
    return;
  }
  for (std::size_t at = 0; at < length; at += kBlowfishGroupSize) {
    std::uint32_t left = loadLittleEndian<std::uint32_t>(data + at);
    std::uint32_t right = loadLittleEndian<std::uint32_t>(data + at + 4);
    cipher(left, right);
    storeLittleEndian<std::uint32_t>(data + at, left);
    storeLittleEndian<std::uint32_t>(data + at + 4, right);
  }
}

}  // namespace

BlowfishContext::BlowfishContext() {
  loadInitialTables();
}

BlowfishContext::~BlowfishContext() {
  secureOverwrite(p_.data(), blowfish_detail::kInitialP.data(), sizeof(p_));
  secureOverwrite(s_.data(), blowfish_detail::kInitialS.data(), sizeof(s_));
}

void BlowfishContext::loadInitialTables() {
  p_ = blowfish_detail::kInitialP;
  s_ = blowfish_detail::kInitialS;
}

// The four bytes of x, high byte first, index the four S-boxes in turn; the additions wrap modulo
// 2^32.
std::uint32_t BlowfishContext::feistel(std::uint32_t x) const {
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void BlowfishContext::encryptHalves(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  // Each pass does two Feistel rounds, so the halves trade roles in place of a swap after every
  // round.
  for (std::size_t round = 0; round < kBlowfishRounds; round += 2) {
    l ^= p_[round];
    r ^= feistel(l);
    r ^= p_[round + 1];
    l ^= feistel(r);
  }
  l ^= p_[kBlowfishRounds];
  r ^= p_[kBlowfishRounds + 1];
  // The last round's swap is undone: the halves leave crossed.
  left = r;
  right = l;
}

// Uses the P words in reverse, from kBlowfishRounds + 1 down to 2 in the loop and then 1 and 0, so
// the same F undoes encryptHalves.
void BlowfishContext::decryptHalves(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (std::size_t round = kBlowfishRounds + 1; round > 1; round -= 2) {
    l ^= p_[round];
    r ^= feistel(l);
    r ^= p_[round - 1];
    l ^= feistel(r);
  }
  l ^= p_[1];
  r ^= p_[0];
  left = r;
  right = l;
}

void BlowfishContext::setKey(const char* key) {
  // A null or empty C string keeps whatever key the tables already hold.
  if (key == nullptr || key[0] == '\0') {
    return;
  }
  setKey(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(key), std::strlen(key)));
}

void BlowfishContext::setKey(std::span<const std::uint8_t> key) {
  if (key.empty()) {
    return;
  }
  // Starts again from the initial tables, so a second key replaces the first rather than mixing
  // into it.
  loadInitialTables();
  std::size_t next = 0;
  // Key bytes go in big-endian, four per word, wrapping at the key's end: key "abc" gives a,b,c,a
  // then b,c,a,b and so on.
  for (std::uint32_t& word : p_) {
    std::uint32_t keyWord = 0;
    for (int i = 0; i < 4; ++i) {
      keyWord = keyWord << 8 | key[next];
      next = (next + 1) % key.size();
    }
    word ^= keyWord;
  }
  // Chained: each encryption starts from the previous output and already uses the P words replaced
  // before it.
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (std::size_t i = 0; i < kBlowfishPWords; i += 2) {
    encryptHalves(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (std::size_t i = 0; i < kBlowfishSBoxSize; i += 2) {
      encryptHalves(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
  // The final block would let the last table entries be recomputed, so it is wiped.
  secureWipe(&left, sizeof(left));
  secureWipe(&right, sizeof(right));
}

void BlowfishContext::encryptBuffer(std::uint8_t* data, std::size_t length) const {
  cipherGroups(data, length,
               [this](std::uint32_t& left, std::uint32_t& right) { encryptHalves(left, right); });
}

void BlowfishContext::decryptBuffer(std::uint8_t* data, std::size_t length) const {
  cipherGroups(data, length,
               [this](std::uint32_t& left, std::uint32_t& right) { decryptHalves(left, right); });
}

}  // namespace ostrel
