/*
 * Tests the RIPEMD-160 functions in four ways: one-shot hashes of strings are checked against
 * published digests; a Ripemd160 fed in pieces through update and finish must match the one-shot
 * hash; whole-file and file-prefix hashes must equal the hash of the same bytes in memory; and
 * unreadable input must give the failure results. The local hex and hashText helpers turn text
 * into bytes and digests into text. TempFile, writeAll and randomBytes provide files and data that
 * can be reproduced from a seed.
 */
#include "media/ripemd160.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "mark_test_files.h"

namespace ostrel {
namespace {

using test::Bytes;

// Each digest byte becomes two lowercase hex digits, so 0x0b gives "0b". The three-char buffer
// holds the two digits plus the terminator that snprintf writes.
std::string hex(const Ripemd160Digest& digest) {
  std::string text;
  char pair[3];
  for (std::uint8_t b : digest) {
    std::snprintf(pair, sizeof(pair), "%02x", b);
    text += pair;
  }
  return text;
}

// The characters are reinterpreted as bytes and no terminator is included. The empty message gives
// a zero-length span.
Ripemd160Digest hashText(const std::string& text) {
  return hashRipemd160(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(Ripemd160, PublishedVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case kCases[] = {
      {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
      {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
      {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "b0e20b6e3116640286ed3a87a5713079b21f5189"},
      {"1234567890123456789012345678901234567890"
       "1234567890123456789012345678901234567890",
       "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
      // Padding boundaries: the length field fits after 55 bytes, not after 56.
      {std::string(55, 'a'), "0d8a8c9063a48576a7c97e9f95253a6e53ff6765"},
      {std::string(56, 'a'), "e72334b46c83cc70bef979e15453706c95b888be"},
      {std::string(64, 'a'), "9dfb7d374ad924f3f88de96291c33e9abed53e32"},
      {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
  };
  // The failure message gives the length rather than the message, because one message is a million
  // bytes.
  for (const Case& c : kCases) {
    EXPECT_EQ(hex(hashText(c.message)), c.digest) << "message length " << c.message.size();
  }
}

// 5000 seeded bytes are fed in pieces. The sizes 63, 64 and 65 fall on either side of the 64-byte
// block of this hash, and 1 feeds byte by byte.
TEST(Ripemd160, PiecewiseUpdatesMatchOneShot) {
  const Bytes data = test::randomBytes(5000, 7);
  const Ripemd160Digest expected = hashRipemd160(data);
  for (std::size_t pieceSize : {1u, 3u, 63u, 64u, 65u, 1000u}) {
    Ripemd160 hasher;
    for (std::size_t at = 0; at < data.size(); at += pieceSize) {
      // The last piece takes whatever is left. With pieceSize 63, 79 full pieces cover 4977 bytes
      // and the last piece is 23.
      const std::size_t n = std::min(pieceSize, data.size() - at);
      hasher.update(std::span<const std::uint8_t>(data.data() + at, n));
    }
    EXPECT_EQ(hasher.finish(), expected) << "piece size " << pieceSize;
  }
}

TEST(Ripemd160, FileDigestEqualsDigestOfSameBytes) {
  // Each size is tried together with its neighbours (0, 55/56, 63/64/65, and pairs around
  // multiples of 1024 and 65536), so an off-by-one error at a block or read boundary changes some
  // digest.
  const std::size_t kSizes[] = {0,    1,    55,   56,   63,    64,    65,   127,  128,
                                129,  1023, 1024, 1025, 2047,  2048,  2049, 3071, 3072,
                                3073, 4095, 4096, 4097, 65535, 65536, 65537};
  test::TempFile file("ripemd_file");
  for (std::size_t size : kSizes) {
    // Seeding with the size gives every size its own data, and the same data on every run.
    const Bytes data = test::randomBytes(size, static_cast<std::uint32_t>(size));
    test::writeAll(file.path(), data);
    EXPECT_EQ(hashFileRipemd160(file.path()), hashRipemd160(data)) << "size " << size;
  }
}

TEST(Ripemd160, FilePrefixDigestCoversOnlyTheRequestedBytes) {
  const Bytes data = test::randomBytes(3000, 11);
  test::TempFile file("ripemd_prefix");
  test::writeAll(file.path(), data);
  // The counts include zero, one byte, an exact 1024, a count that is not a multiple of the block
  // size, and the whole 3000-byte file.
  for (std::size_t count : {0u, 1u, 1024u, 2488u, 3000u}) {
    const std::optional<Ripemd160Digest> digest = hashFilePrefixRipemd160(file.path(), count);
    ASSERT_TRUE(digest.has_value()) << count;
    EXPECT_EQ(*digest, hashRipemd160(std::span<const std::uint8_t>(data.data(), count))) << count;
  }
  // Asking for one byte more than the file holds gives no value, not the digest of the bytes that
  // were there.
  EXPECT_FALSE(hashFilePrefixRipemd160(file.path(), 3001).has_value());
}

// Failure shows in two different ways. The whole-file form returns a value-initialised digest,
// while the prefix form returns an empty optional, even when zero bytes are requested.
TEST(Ripemd160, UnreadableFileGivesZeroDigest) {
  EXPECT_EQ(hashFileRipemd160("/nonexistent/dir/file.avi"), Ripemd160Digest{});
  EXPECT_FALSE(hashFilePrefixRipemd160("/nonexistent/dir/file.avi", 0).has_value());
  // A folder opens on some systems but cannot be read.
  EXPECT_EQ(hashFileRipemd160(std::filesystem::temp_directory_path().string()), Ripemd160Digest{});
}

}  // namespace
}  // namespace ostrel
