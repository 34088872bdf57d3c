/*
 * Computes RIPEMD-160 digests of memory and of files. A Ripemd160 keeps the five-word chain, the
 * count of bytes given and fewer than 64 pending bytes. update compresses each whole 64-byte block
 * at once and keeps the rest. finish pads the pending bytes, compresses them into the chain itself
 * and reads the digest out, so it is the last call on a hasher. compressBlocks runs the left and
 * right lines side by side through five rounds of sixteen steps, then folds both into the chain.
 * The file functions read through a 1 MiB stdio buffer in fixed pieces, stopping at a byte limit
 * or at end of file.
 */
#include "media/ripemd160.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/little_endian.h"
#include "media/owned_file.h"

namespace ostrel {
namespace {

// Starting values of the five chain words; each new hasher copies them.
constexpr std::array<std::uint32_t, 5> kInitialChain = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                        0x10325476u, 0xC3D2E1F0u};

// Message word order, rotation amounts and round constants of the left and right lines,
// 16 steps per round, five rounds.
constexpr std::uint8_t kLeftWord[80] = {
    0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
    10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
    2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
    14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr std::uint8_t kRightWord[80] = {
    5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
    0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
    11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
    9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
constexpr std::uint8_t kLeftShift[80] = {
    11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
    11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
    14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
    8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t kRightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
    12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
    12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
    12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr std::uint32_t kLeftConstant[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu,
                                            0xA953FD4Eu};
constexpr std::uint32_t kRightConstant[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u,
                                             0x00000000u};

// Every shift amount in the tables, and the fixed 10, lies between 5 and 15, so neither shift here
// is by 0 or 32.
constexpr std::uint32_t rotateLeft(std::uint32_t x, unsigned n) {
  return (x << n) | (x >> (32 - n));
}

// The five boolean functions; the left line uses them in order 0..4, the right 4..0.
template <int F>
constexpr std::uint32_t boolean(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // F is a template argument, so each round compiles to its own function alone, with no branch at
  // run time.
  if constexpr (F == 0) {
    return x ^ y ^ z;
  } else if constexpr (F == 1) {
    return (x & y) | (~x & z);
  } else if constexpr (F == 2) {
    return (x | ~y) ^ z;
  } else if constexpr (F == 3) {
    return (x & z) | (y & ~z);
  } else {
    return x ^ (y | ~z);
  }
}

// The five working words of one line, moved one place along at each step.
struct LineState {
  std::uint32_t a, b, c, d, e;
};

template <int Round>
inline void runRound(LineState& left, LineState& right, const std::uint32_t* words) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 16
#elif defined(__clang__)
#pragma clang loop unroll(full)
#endif
  // Each step adds a, the function of b, c and d, one message word and the round constant, rotates
  // the sum and adds e. The result becomes b, and the old b, c, d and e move to c, d, e and a,
  // with c rotated by 10 on its way to d.
  for (int step = 0; step < 16; ++step) {
    const int j = Round * 16 + step;
    std::uint32_t t = rotateLeft(left.a + boolean<Round>(left.b, left.c, left.d) +
                                     words[kLeftWord[j]] + kLeftConstant[Round],
                                 kLeftShift[j]) +
                      left.e;
    left.a = left.e;
    left.e = left.d;
    left.d = rotateLeft(left.c, 10);
    left.c = left.b;
    left.b = t;

    // The right line runs the same step with its own word order, shifts and constants, and takes
    // the boolean functions in reverse order.
    t = rotateLeft(right.a + boolean<4 - Round>(right.b, right.c, right.d) + words[kRightWord[j]] +
                       kRightConstant[Round],
                   kRightShift[j]) +
        right.e;
    right.a = right.e;
    right.e = right.d;
    right.d = rotateLeft(right.c, 10);
    right.c = right.b;
    right.b = t;
  }
}

// Runs the compression function over `blockCount` whole 64-byte blocks.
void compressBlocks(std::array<std::uint32_t, 5>& chain, const std::uint8_t* data,
                    std::size_t blockCount) {
  for (std::size_t block = 0; block < blockCount; ++block, data += kRipemd160BlockSize) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
      words[i] = loadLittleEndian<std::uint32_t>(data + 4 * i);
    }
    // Both lines start each block from the same chain value.
    LineState left{chain[0], chain[1], chain[2], chain[3], chain[4]};
    LineState right = left;
    runRound<0>(left, right, words);
    runRound<1>(left, right, words);
    runRound<2>(left, right, words);
    runRound<3>(left, right, words);
    runRound<4>(left, right, words);
    // Each chain word becomes the next chain word plus one word from each line. t holds the new
    // chain[0] until the old chain[0] has been read for chain[4].
    const std::uint32_t t = chain[1] + left.c + right.d;
    chain[1] = chain[2] + left.d + right.e;
    chain[2] = chain[3] + left.e + right.a;
    chain[3] = chain[4] + left.a + right.b;
    chain[4] = chain[0] + left.b + right.c;
    chain[0] = t;
  }
}

// Larger than a piece, so the pieces come from memory rather than one system call each.
constexpr std::size_t kFileBufferSize = 1 << 20;

// Hashes the file from its start, at most `limit` bytes; nothing on an open or read error.
std::optional<Ripemd160Digest> hashOpenFile(std::FILE* file, std::uint64_t limit,
                                            std::uint64_t* bytesHashed) {
  // setvbuf must come before any read on the stream; both callers pass a stream they have just
  // opened.
  std::setvbuf(file, nullptr, _IOFBF, kFileBufferSize);
  Ripemd160 hasher;
  std::uint8_t piece[kRipemd160FilePieceSize];
  std::uint64_t total = 0;
  while (total < limit) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof(piece), limit - total));
    // A short read means end of file or an error, and ferror tells them apart. At end of file the
    // bytes read so far are still hashed.
    const std::size_t got = std::fread(piece, 1, wanted, file);
    hasher.update(std::span<const std::uint8_t>(piece, got));
    total += got;
    if (got < wanted) {
      if (std::ferror(file)) {
        return std::nullopt;
      }
      break;
    }
  }
  *bytesHashed = total;
  return hasher.finish();
}

}  // namespace

Ripemd160::Ripemd160() : chain_(kInitialChain) {}

void Ripemd160::update(std::span<const std::uint8_t> bytes) {
  byteCount_ += bytes.size();
  std::size_t at = 0;
  // Example: with 10 bytes pending and 100 given, 54 of them fill the pending block, which is
  // compressed. The other 46 hold no whole block, so they become the new pending bytes.
  if (pendingSize_ > 0) {
    const std::size_t take = std::min(bytes.size(), kRipemd160BlockSize - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, bytes.data(), take);
    pendingSize_ += take;
    at = take;
    // Too few bytes to fill the block: all of them are now pending, and byteCount_ already counts
    // them.
    if (pendingSize_ < kRipemd160BlockSize) {
      return;
    }
    compressBlocks(chain_, pending_.data(), 1);
    pendingSize_ = 0;
  }
  const std::size_t wholeBlocks = (bytes.size() - at) / kRipemd160BlockSize;
  compressBlocks(chain_, bytes.data() + at, wholeBlocks);
  at += wholeBlocks * kRipemd160BlockSize;
  pendingSize_ = bytes.size() - at;
  if (pendingSize_ > 0) {
    std::memcpy(pending_.data(), bytes.data() + at, pendingSize_);
  }
}

Ripemd160Digest Ripemd160::finish() {
  // Padding: 0x80, zeros up to 56 bytes into a block, then the bit length little-endian.
  constexpr std::size_t kLengthOffset = kRipemd160BlockSize - 8;
  std::uint8_t tail[2 * kRipemd160BlockSize] = {};
  std::memcpy(tail, pending_.data(), pendingSize_);
  tail[pendingSize_] = 0x80;
  // With 55 pending bytes the marker lands at 55 and the length at 56..63, in one block. With 56
  // the length no longer fits, so it goes at 120..127 of a second block.
  const std::size_t tailBlocks = pendingSize_ < kLengthOffset ? 1 : 2;
  const std::uint64_t bitCount = byteCount_ * 8;
  std::uint8_t* length = tail + tailBlocks * kRipemd160BlockSize - 8;
  for (int i = 0; i < 8; ++i) {
    length[i] = static_cast<std::uint8_t>(bitCount >> (8 * i));
  }
  compressBlocks(chain_, tail, tailBlocks);
  Ripemd160Digest digest;
  // The digest is the five chain words, each written lowest byte first, 20 bytes in all.
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      digest[4 * i + k] = static_cast<std::uint8_t>(chain_[i] >> (8 * k));
    }
  }
  return digest;
}

Ripemd160Digest hashRipemd160(std::span<const std::uint8_t> bytes) {
  Ripemd160 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

// A file that cannot be opened or read gives Ripemd160Digest{} rather than a separate failure.
Ripemd160Digest hashFileRipemd160(const std::string& path) {
  OwnedFile file = openFile(path.c_str(), "rb");
  if (!file) {
    return Ripemd160Digest{};
  }
  std::uint64_t hashed = 0;
  // With UINT64_MAX as the limit the file is read to its end.
  return hashOpenFile(file.get(), UINT64_MAX, &hashed).value_or(Ripemd160Digest{});
}

std::optional<Ripemd160Digest> hashFilePrefixRipemd160(const std::string& path,
                                                       std::uint64_t byteCount) {
  OwnedFile file = openFile(path.c_str(), "rb");
  if (!file) {
    return std::nullopt;
  }
  std::uint64_t hashed = 0;
  std::optional<Ripemd160Digest> digest = hashOpenFile(file.get(), byteCount, &hashed);
  // A file shorter than byteCount gives no digest, even though the bytes it has were hashed.
  if (hashed != byteCount) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace ostrel
