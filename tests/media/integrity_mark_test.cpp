/*
 * Tests IntegrityMark and readIntegrityMark. IntegrityMark fills a block from std::rand seeded
 * with the clock's second, stores a path prefix and a RIPEMD-160 digest in it, and appends it
 * enciphered to a file. readIntegrityMark reports whether a file's last block is an intact mark.
 * SettableClock feeds a fixed second through ClockSeededRandom, so fills can be predicted. The
 * layout test deciphers an appended block and then re-enciphers it by hand with Blowfish,
 * referenceScramble and Blowfish again to check the layering. Other tests cover key lengths, round
 * trips, single-byte tampering, repeats within one second, unwritable targets and unmarked files.
 */
#include "media/integrity_mark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mark_test_files.h"
#include "media/blowfish.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ostrel {
namespace {

using test::Bytes;

// The fixed second the test clock reports; the tests only rely on it giving a different fill from
// kSecond + 1.
constexpr std::int64_t kSecond = 1765500000;
// referenceScramble reads primer[pass * kScrambleRingSize + n], so the primer is laid out as one
// ring per pass.
const MarkPrimer kTestPrimer = {1,  2,  3,  4,  5,  60,  70,  80,  90,  100,
                                11, 22, 33, 44, 55, 200, 210, 220, 230, 240};

// The generator values that std::rand gives after seeding with `second`, modulo 256.
Bytes expectedFill(std::int64_t second, std::size_t count) {
  // Reseeding restarts the global std::rand sequence, so the same second always yields the same
  // bytes; e.g. expectedFill(s, 1)[0] is the first rand() % 256 after srand(s).
  std::srand(static_cast<unsigned>(second));
  Bytes fill(count);
  for (std::uint8_t& b : fill) {
    b = static_cast<std::uint8_t>(std::rand() % 256);
  }
  return fill;
}

// Takes the last kMarkBlockSize bytes, where appendTo puts the mark; a shorter file fails the
// expectation and gives an all-zero block.
MarkBlock lastBlock(const std::string& path) {
  const Bytes bytes = test::readAll(path);
  MarkBlock block{};
  EXPECT_GE(bytes.size(), block.size());
  if (bytes.size() >= block.size()) {
    std::copy(bytes.end() - static_cast<std::ptrdiff_t>(block.size()), bytes.end(), block.begin());
  }
  return block;
}

// The byte scramble written in its closed form: in each pass every byte is XORed with the
// unscrambled byte five places earlier in the pass's direction, the first five with the
// pass's ring.
void referenceScramble(MarkBlock& block, const MarkPrimer& primer) {
  // Even passes walk upward from index 0 and odd passes downward from the end; on an upward pass
  // bytes 0 to ring size - 1 take that pass's ring bytes and each later byte i takes the old byte
  // at i - ring size.
  for (std::size_t pass = 0; pass < kScrambleRingCount; ++pass) {
    // The snapshot makes each XOR use the byte as it was before this pass, not one already changed
    // in it.
    const MarkBlock before = block;
    for (std::size_t n = 0; n < block.size(); ++n) {
      const bool upward = pass % 2 == 0;
      const std::size_t i = upward ? n : block.size() - 1 - n;
      const std::uint8_t earlier =
          n < kScrambleRingSize ? primer[pass * kScrambleRingSize + n]
                                : before[upward ? i - kScrambleRingSize : i + kScrambleRingSize];
      block[i] = static_cast<std::uint8_t>(before[i] ^ earlier);
    }
  }
}

// The random source calls back into `now`, so setting it before a reset changes the seed that
// reset uses.
class SettableClock {
 public:
  std::int64_t now = kSecond;
  ClockSeededRandom random{[this] { return now; }};
};

// The fill depends only on the second: setPathPrefix between resets does not change it, and the
// next second gives a different fill.
TEST(IntegrityMarkBuilder, ResetFillsFromGeneratorSeededWithTheSecond) {
  SettableClock clock;
  IntegrityMark mark(clock.random);
  mark.reset();
  const Bytes fill = expectedFill(kSecond, kMarkBlockSize);
  EXPECT_TRUE(std::equal(fill.begin(), fill.end(), mark.block().begin()));
  mark.setPathPrefix("anything");
  mark.reset();
  EXPECT_TRUE(std::equal(fill.begin(), fill.end(), mark.block().begin()));
  clock.now = kSecond + 1;
  mark.reset();
  EXPECT_FALSE(std::equal(fill.begin(), fill.end(), mark.block().begin()));
}

TEST(IntegrityMarkBuilder, AppendedBlockDeciphersToLayoutWithMarkerChain) {
  SettableClock clock;
  IntegrityMark mark(clock.random);
  mark.reset();
  ASSERT_TRUE(mark.setKeys("Quork", "Ferny", kTestPrimer));
  mark.setPathPrefix("C:\\out");
  Ripemd160Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // Digest bytes 0xA0, 0xA1, ... are all distinct, so a misplaced byte would show.
    digest[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  mark.setDigest(digest);
  const MarkBlock plain = mark.block();

  test::TempFile file("mark_layout");
  const Bytes content = test::randomBytes(777, 1);
  test::writeAll(file.path(), content);
  ASSERT_TRUE(mark.appendTo(file.path()));
  EXPECT_EQ(mark.block(), plain) << "the builder keeps its plaintext block";

  MarkBlock block = lastBlock(file.path());
  // The layers as described: Blowfish under the first key, the scramble, Blowfish under the
  // second key.
  MarkBlock expectedCipher = block;
  // expectedCipher keeps the appended bytes so the block can be re-enciphered by hand and compared
  // below.
  decipherMarkBlock(block, "Quork", "Ferny", kTestPrimer);

  // The byte at kMarkMarkerIndexOffset names a position a; the byte at a names b; the byte at b
  // must be 0. Every other byte before the marker offset is the untouched fill.
  const std::uint8_t a = block[kMarkMarkerIndexOffset];
  const std::uint8_t b = block[a];
  EXPECT_EQ(a, expectedFill(kSecond, 1)[0]) << "A is the first value after reseeding";
  EXPECT_NE(a, b);
  EXPECT_EQ(block[b], 0);
  for (std::size_t i = 0; i < kMarkMarkerIndexOffset; ++i) {
    if (i != a && i != b) {
      EXPECT_EQ(block[i], plain[i]) << "offset " << i;
    }
  }
  // Seven bytes are the six characters of the prefix plus its terminating zero; the loop below
  // checks the rest of the path field is zero.
  const std::string path(reinterpret_cast<const char*>(block.data() + kMarkPathOffset), 7);
  EXPECT_EQ(path, std::string("C:\\out\0", 7));
  for (std::size_t i = 6; i < kMarkPathSize; ++i) {
    EXPECT_EQ(block[kMarkPathOffset + i], 0);
  }
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), block.begin() + kMarkDigestOffset));

  // Re-enciphering the plaintext by hand must reproduce the appended bytes exactly, so
  // decipherMarkBlock is the exact inverse of this order.
  BlowfishContext first;
  first.setKey("Quork");
  first.encryptBuffer(block.data(), block.size());
  referenceScramble(block, kTestPrimer);
  BlowfishContext second;
  second.setKey("Ferny");
  second.encryptBuffer(block.data(), block.size());
  EXPECT_EQ(block, expectedCipher);
}

// Keys of 4 to 56 characters are accepted. A shorter or longer first or second key is refused, and
// so is a null key.
TEST(IntegrityMarkBuilder, SetKeysAcceptsFourToFiftySixCharacters) {
  const std::string previousFirst = "Prev1";
  const std::string previousSecond = "Prev2";
  struct Case {
    std::size_t firstLength;
    std::size_t secondLength;
    bool accepted;
  };
  const Case kCases[] = {{3, 5, false},  {5, 3, false},  {4, 4, true},
                         {56, 56, true}, {57, 5, false}, {5, 57, false}};
  test::TempFile file("mark_keys");
  for (const Case& c : kCases) {
    const std::string firstKey(c.firstLength, 'k');
    const std::string secondKey(c.secondLength, 'z');
    SettableClock clock;
    IntegrityMark mark(clock.random);
    mark.reset();
    // Valid earlier keys are set first so that a refused call can be told apart: it must keep
    // those keys and primer, shown by deciphering with them.
    ASSERT_TRUE(mark.setKeys(previousFirst.c_str(), previousSecond.c_str(), kTestPrimer));
    EXPECT_EQ(mark.setKeys(firstKey.c_str(), secondKey.c_str(), MarkPrimer{}), c.accepted)
        << c.firstLength << "/" << c.secondLength;
    test::writeAll(file.path(), {});
    ASSERT_TRUE(mark.appendTo(file.path()));

    MarkBlock block = lastBlock(file.path());
    if (c.accepted) {
      decipherMarkBlock(block, firstKey.c_str(), secondKey.c_str(), MarkPrimer{});
    } else {
      decipherMarkBlock(block, previousFirst.c_str(), previousSecond.c_str(), kTestPrimer);
    }
    // The comparison runs from the path field up to the block's second-to-last byte, against the
    // builder's plaintext; deciphering with the wrong keys would not match.
    EXPECT_TRUE(std::equal(block.begin() + kMarkPathOffset, block.end() - 1,
                           mark.block().begin() + kMarkPathOffset))
        << c.firstLength << "/" << c.secondLength;
  }
  SettableClock clock;
  IntegrityMark mark(clock.random);
  EXPECT_FALSE(mark.setKeys(nullptr, "Ferny", kTestPrimer));
}

TEST(IntegrityMark, AppendedMarkRoundTripsThroughTheReader) {
  const std::string shortPath = "mark_short.bin";  // beside the test, shorter than 20 bytes
  test::TempFile longFile("mark_round_trip_with_long_name");
  struct Case {
    std::string path;
    std::size_t contentSize;
  };
  // Contents of 0, 1, 1000, 1024 and 4099 bytes, with one path within kMarkPathSize and one
  // longer.
  const Case kCases[] = {{shortPath, 0},
                         {shortPath, 1},
                         {longFile.path(), 1000},
                         {longFile.path(), 1024},
                         {longFile.path(), 4099}};
  for (const Case& c : kCases) {
    const Bytes content = test::randomBytes(c.contentSize, 2);
    test::writeAll(c.path, content);
    ASSERT_TRUE(appendIntegrityMark(c.path)) << c.path;

    const Bytes marked = test::readAll(c.path);
    ASSERT_EQ(marked.size(), content.size() + kMarkBlockSize);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), marked.begin()));

    const MarkReport report = readIntegrityMark(c.path);
    EXPECT_EQ(report.verdict, MarkVerdict::kIntact) << markVerdictName(report.verdict);
    // The reader returns at most kMarkPathSize characters of the path, so the long name comes back
    // cut.
    EXPECT_EQ(report.pathPrefix, c.path.substr(0, kMarkPathSize));
    // An empty file's mark holds the digest of empty input.
    EXPECT_EQ(report.storedDigest, hashRipemd160(content));
    EXPECT_EQ(report.computedDigest, report.storedDigest);
  }
  std::filesystem::remove(shortPath);
}

// Each content byte is flipped alone and then restored; the stored digest must stay the original
// while the computed one differs, and the restored file reads as intact.
TEST(IntegrityMark, FlippingAnyContentByteReportsChangedContent) {
  test::TempFile file("mark_flip");
  Bytes content = test::randomBytes(300, 4);
  test::writeAll(file.path(), content);
  ASSERT_TRUE(appendIntegrityMark(file.path()));
  Bytes marked = test::readAll(file.path());
  const Ripemd160Digest original = hashRipemd160(content);
  for (std::size_t i = 0; i < content.size(); ++i) {
    marked[i] ^= 0x01;
    test::writeAll(file.path(), marked);
    const MarkReport report = readIntegrityMark(file.path());
    EXPECT_EQ(report.verdict, MarkVerdict::kContentChanged) << "byte " << i;
    EXPECT_EQ(report.storedDigest, original);
    EXPECT_NE(report.computedDigest, original);
    marked[i] ^= 0x01;
  }
  test::writeAll(file.path(), marked);
  EXPECT_EQ(readIntegrityMark(file.path()).verdict, MarkVerdict::kIntact);
}

// Marking the same content twice in one second must give identical blocks; the next second must
// differ and still verify.
TEST(IntegrityMark, MarksWithinOneSecondStartFromTheSameFill) {
  test::TempFile file("mark_same_second");
  const Bytes content = test::randomBytes(500, 5);
  SettableClock clock;
  auto markOnce = [&] {
    test::writeAll(file.path(), content);
    EXPECT_TRUE(appendIntegrityMark(file.path(), clock.random));
    return lastBlock(file.path());
  };
  const MarkBlock first = markOnce();
  EXPECT_EQ(markOnce(), first);
  clock.now = kSecond + 1;
  EXPECT_NE(markOnce(), first);
  EXPECT_EQ(readIntegrityMark(file.path()).verdict, MarkVerdict::kIntact);
}

// A target inside a missing directory must not be created, and a directory as the target must be
// refused and left a directory.
TEST(IntegrityMark, UnwritableTargetGetsNoMark) {
  const std::string missing =
      (std::filesystem::temp_directory_path() / "mark_missing_dir" / "result.avi").string();
  EXPECT_FALSE(appendIntegrityMark(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(appendIntegrityMark(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

#ifndef _WIN32
TEST(IntegrityMark, ReadOnlyFileIsLeftUntouched) {
  // The superuser can write through the permission bits, so the check would not hold.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "the superuser writes to read-only files";
  }
  test::TempFile file("mark_read_only");
  const Bytes content = test::randomBytes(100, 6);
  test::writeAll(file.path(), content);
  ASSERT_EQ(::chmod(file.path().c_str(), S_IRUSR), 0);
  EXPECT_FALSE(appendIntegrityMark(file.path()));
  EXPECT_EQ(test::readAll(file.path()), content);
}
#endif

// Files that begin with the 12-byte RIFF AVI header but carry no mark get kNoMark, other files get
// kNotOurs whether short or long, and an unopenable path gets kUnreadable.
TEST(IntegrityMark, ReaderTellsUnmarkedFilesApart) {
  Bytes aviHeader = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  Bytes longAvi = test::randomBytes(4000, 8);
  // Copies the AVI header over the first 12 of 4000 random bytes.
  std::copy(aviHeader.begin(), aviHeader.end(), longAvi.begin());
  struct Case {
    const char* name;
    Bytes content;
    MarkVerdict verdict;
  };
  const Case kCases[] = {
      {"empty", {}, MarkVerdict::kNotOurs},
      {"short other file", test::randomBytes(100, 9), MarkVerdict::kNotOurs},
      {"short AVI header", aviHeader, MarkVerdict::kNoMark},
      {"long other file", test::randomBytes(4000, 10), MarkVerdict::kNotOurs},
      {"long AVI without mark", longAvi, MarkVerdict::kNoMark},
  };
  test::TempFile file("mark_verdicts");
  for (const Case& c : kCases) {
    test::writeAll(file.path(), c.content);
    const MarkReport report = readIntegrityMark(file.path());
    EXPECT_EQ(report.verdict, c.verdict) << c.name << ": " << markVerdictName(report.verdict);
    EXPECT_TRUE(report.pathPrefix.empty()) << c.name;
  }
  EXPECT_EQ(readIntegrityMark("/nonexistent/dir/file.avi").verdict, MarkVerdict::kUnreadable);
}

}  // namespace
}  // namespace ostrel
