/*
 * Checks BlowfishContext against a table of published key, plaintext and ciphertext groups, first
 * on two 32-bit halves and then through the buffer calls, which hold each half least significant
 * byte first. Further tests check these behaviours. Keys of 1 to 24 bytes are each used in full. A
 * text key matches the same bytes. Empty and null keys change nothing, and a new key replaces the
 * old one. Buffers whose length is not a multiple of eight are left alone. Each eight-byte group
 * is enciphered on its own.
 */
#include "media/blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mark_test_files.h"

namespace ostrel {
namespace {

using Group = std::array<std::uint8_t, kBlowfishGroupSize>;

// Reads the first 16 hex digits of text, two per byte, in the order written; e.g.
// "0123456789ABCDEF" gives 0x01, 0x23, ..., 0xEF. Every caller in this file passes exactly 16
// digits.
Group fromHex(const char* text) {
  Group bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // std::stoul with base 16 parses one two-character slice; it throws on a slice that is not
    // hex.
    bytes[i] = static_cast<std::uint8_t>(std::stoul(std::string(text + 2 * i, 2), nullptr, 16));
  }
  return bytes;
}

// Assembles the four bytes from `at` with the first as most significant, the way the published
// vectors write a half; e.g. bytes 01 23 45 67 give 0x01234567.
std::uint32_t bigEndianHalf(const Group& g, std::size_t at) {
  return static_cast<std::uint32_t>(g[at]) << 24 | static_cast<std::uint32_t>(g[at + 1]) << 16 |
         static_cast<std::uint32_t>(g[at + 2]) << 8 | g[at + 3];
}

// The published vectors write each half most significant byte first; our buffers hold each
// half least significant byte first, so a published group becomes ours by reversing the
// bytes of each half.
Group toOurByteOrder(const Group& published) {
  // Example: the published group 01 23 45 67 89 AB CD EF becomes 67 45 23 01 EF CD AB 89.
  return {published[3], published[2], published[1], published[0],
          published[7], published[6], published[5], published[4]};
}

// One published case as 16-digit hex strings, each turned into an eight-byte group by fromHex;
// every key here is exactly eight bytes.
struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

const Vector kPublishedVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
};

// Halves built most significant byte first compare directly with the published text; decrypting
// the result must give back the plaintext, so the two calls are inverses under one key.
TEST(Blowfish, PublishedVectorsOnHalves) {
  for (const Vector& v : kPublishedVectors) {
    const Group key = fromHex(v.key);
    const Group plain = fromHex(v.plain);
    const Group cipher = fromHex(v.cipher);
    BlowfishContext context;
    context.setKey(key);
    std::uint32_t left = bigEndianHalf(plain, 0);
    std::uint32_t right = bigEndianHalf(plain, 4);
    // encryptHalves rewrites left and right in place, which is why the same variables are compared
    // and then decrypted.
    context.encryptHalves(left, right);
    EXPECT_EQ(left, bigEndianHalf(cipher, 0)) << v.key << " " << v.plain;
    EXPECT_EQ(right, bigEndianHalf(cipher, 4)) << v.key << " " << v.plain;
    context.decryptHalves(left, right);
    EXPECT_EQ(left, bigEndianHalf(plain, 0));
    EXPECT_EQ(right, bigEndianHalf(plain, 4));
  }
}

// Same vectors through the buffer calls; the only change from the halves test is the byte reversal
// within each half, so passing shows the buffer code reads and writes each half least significant
// byte first.
TEST(Blowfish, BuffersReadEachHalfLittleEndian) {
  for (const Vector& v : kPublishedVectors) {
    BlowfishContext context;
    context.setKey(fromHex(v.key));
    Group buffer = toOurByteOrder(fromHex(v.plain));
    context.encryptBuffer(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, toOurByteOrder(fromHex(v.cipher))) << v.key << " " << v.plain;
    context.decryptBuffer(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, toOurByteOrder(fromHex(v.plain)));
  }
}

// All lengths are prefixes of one 24-byte key; lengths such as 3, 5 and 17 do not divide the
// schedule evenly, so they test that it wraps round to the first key byte.
TEST(Blowfish, KeyScheduleUsesEveryKeyByteCyclically) {
  // Published vectors for growing prefixes of one key, plaintext FEDCBA9876543210.
  const std::vector<std::uint8_t> fullKey = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                                             0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F,
                                             0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  struct Case {
    std::size_t keyLength;
    const char* cipher;
  };
  const Case kCases[] = {{1, "F9AD597C49DB005E"},  {2, "E91D21C1D961A6D6"},
                         {3, "E9C2B70A1BC65CF3"},  {5, "B39E44481BDB1E6E"},
                         {8, "E87A244E2CC85E82"},  {16, "93142887EE3BE15C"},
                         {17, "03429E838CE2D14B"}, {24, "05044B62FA52D080"}};
  const Group plain = fromHex("FEDCBA9876543210");
  for (const Case& c : kCases) {
    BlowfishContext context;
    // The span limits setKey to the first keyLength bytes; the rest of fullKey must have no
    // effect.
    context.setKey(std::span<const std::uint8_t>(fullKey.data(), c.keyLength));
    Group buffer = toOurByteOrder(plain);
    context.encryptBuffer(buffer.data(), buffer.size());
    EXPECT_EQ(buffer, toOurByteOrder(fromHex(c.cipher))) << "key length " << c.keyLength;
  }
}

// raw has no terminating zero, so a match shows the text overload stops at the terminator and does
// not feed it into the key.
TEST(Blowfish, TextKeyEqualsItsBytesAndEmptyKeyChangesNothing) {
  const test::Bytes data = test::randomBytes(64, 3);
  // Encrypts a copy so every comparison starts from the same data; the context is taken by const
  // reference, so encryptBuffer must be callable on a const context.
  auto encrypted = [&](const BlowfishContext& context) {
    test::Bytes copy = data;
    context.encryptBuffer(copy.data(), copy.size());
    return copy;
  };
  BlowfishContext text;
  text.setKey("Quork");
  BlowfishContext bytes;
  const std::uint8_t raw[] = {'Q', 'u', 'o', 'r', 'k'};
  bytes.setKey(raw);
  EXPECT_EQ(encrypted(text), encrypted(bytes));

  const test::Bytes keyed = encrypted(text);
  // Both the empty string and the null pointer must leave the "Quork" schedule in place, so the
  // output still equals keyed.
  text.setKey("");
  text.setKey(static_cast<const char*>(nullptr));
  EXPECT_EQ(encrypted(text), keyed);

  // A new key replaces the old one rather than building on it.
  text.setKey("Ferny");
  BlowfishContext fresh;
  fresh.setKey("Ferny");
  EXPECT_EQ(encrypted(text), encrypted(fresh));
  // Shows the new key really changes the output, so the equality above cannot come from a setKey
  // that did nothing.
  EXPECT_NE(encrypted(fresh), keyed);
}

// Even the leading whole group of a 9-, 15- or 17-byte buffer stays unencrypted: a length that is
// not a multiple of eight leaves the whole buffer unchanged, in both directions.
TEST(Blowfish, LengthNotMultipleOfEightIsLeftAlone) {
  BlowfishContext context;
  context.setKey("Quork");
  for (std::size_t length : {1u, 7u, 9u, 15u, 17u}) {
    const test::Bytes data = test::randomBytes(length, 5);
    test::Bytes copy = data;
    context.encryptBuffer(copy.data(), copy.size());
    EXPECT_EQ(copy, data) << length;
    context.decryptBuffer(copy.data(), copy.size());
    EXPECT_EQ(copy, data) << length;
  }
}

// Two equal plaintext groups must give two equal cipher groups, each matching the group encrypted
// alone, so nothing carries from one group to the next.
TEST(Blowfish, GroupsAreEncipheredIndependently) {
  BlowfishContext context;
  context.setKey("Ferny");
  test::Bytes data = test::randomBytes(8, 9);
  test::Bytes doubled = data;
  doubled.insert(doubled.end(), data.begin(), data.end());
  context.encryptBuffer(doubled.data(), doubled.size());
  EXPECT_TRUE(std::equal(doubled.begin(), doubled.begin() + 8, doubled.begin() + 8));
  context.encryptBuffer(data.data(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), doubled.begin()));
}

}  // namespace
}  // namespace ostrel
