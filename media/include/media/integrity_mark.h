// The 512-byte integrity mark appended to every finished result file, and its reader.
//
// A mark carries the RIPEMD-160 digest of the file as it was before the mark was added and
// the first 20 bytes of the file's path, hidden among random bytes and enciphered in three
// layers: Blowfish under the first key, an autokey byte scramble over four 5-byte rings,
// Blowfish under the second key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "media/ripemd160.h"

namespace ostrel {

// Geometry of the mark block (offsets from the block's start, before enciphering).
inline constexpr std::size_t kMarkBlockSize = 512;
inline constexpr std::size_t kMarkPathOffset = 300;
inline constexpr std::size_t kMarkPathSize = 20;
inline constexpr std::size_t kMarkDigestOffset = 400;
inline constexpr std::size_t kMarkDigestSize = kRipemd160DigestSize;
inline constexpr std::size_t kMarkMarkerIndexOffset = kMarkBlockSize - 1;
// The marker chain's two indices are generator values modulo 256: they lie in 0..255.
inline constexpr unsigned kMarkMarkerRange = 256;

// The scramble's four rings of five bytes, primed from one 20-byte value.
inline constexpr std::size_t kScrambleRingCount = 4;
inline constexpr std::size_t kScrambleRingSize = 5;
inline constexpr std::size_t kMarkPrimerSize = kScrambleRingCount * kScrambleRingSize;

// Keys shorter or longer than this are refused by IntegrityMark::setKeys.
inline constexpr std::size_t kMarkMinKeyLength = 4;
inline constexpr std::size_t kMarkMaxKeyLength = 56;

using MarkBlock = std::array<std::uint8_t, kMarkBlockSize>;
using MarkPrimer = std::array<std::uint8_t, kMarkPrimerSize>;

// The generator behind the mark's random bytes. The mark reseeds it from the clock before
// the random fill and again before drawing the marker chain.
class MarkRandom {
 public:
  virtual ~MarkRandom() = default;
  // Seeds the generator with the current time in seconds.
  virtual void reseedFromClock() = 0;
  // The generator's next value modulo 256.
  virtual std::uint8_t nextByte() = 0;
};

// The default generator: the C library's std::srand/std::rand, seeded with the time in
// whole seconds. The clock is replaceable so that tests can pin the second.
class ClockSeededRandom final : public MarkRandom {
 public:
  using SecondsClock = std::function<std::int64_t()>;
  // Seconds since the epoch from the system clock.
  static std::int64_t systemSeconds();

  explicit ClockSeededRandom(SecondsClock clock = &ClockSeededRandom::systemSeconds);
  void reseedFromClock() override;
  std::uint8_t nextByte() override;

 private:
  SecondsClock clock_;
};

// Builder of one mark. Destruction wipes it (see reset).
class IntegrityMark {
 public:
  // Uses `random` (which must outlive the mark) for the fill and the marker chain.
  explicit IntegrityMark(MarkRandom& random);
  ~IntegrityMark();
  IntegrityMark(const IntegrityMark&) = delete;
  IntegrityMark& operator=(const IntegrityMark&) = delete;

  // Reseeds the generator from the clock, fills the block with generator bytes, sets both
  // keys to a constant four-space string and clears the primer. Earlier contents are wiped
  // in a way the optimiser cannot drop.
  void reset();
  // Refuses (false, nothing changed) a null key or a key outside 4..56 characters; else
  // keeps the two key pointers (they must outlive the mark), copies the primer, true.
  bool setKeys(const char* firstKey, const char* secondKey, const MarkPrimer& primer);
  // Copies the first 20 bytes of `path` into the path field; zero bytes after its end.
  void setPathPrefix(const std::string& path);
  void setDigest(const Ripemd160Digest& digest);
  // Draws the marker chain, enciphers a copy of the block in the three layers and appends
  // it to the existing file `path` (never creating or truncating it). False when the file
  // cannot be opened for writing or the write fails; a failed write is cut back off, so
  // the file keeps its earlier length. The plaintext block is unchanged afterwards.
  bool appendTo(const std::string& path);
  // The block as appendTo writes it: marker chain drawn, three layers enciphered. The
  // plaintext block is unchanged afterwards.
  MarkBlock seal();

  const MarkBlock& block() const { return block_; }

 private:
  MarkRandom& random_;
  MarkBlock block_{};
  const char* firstKey_ = nullptr;
  const char* secondKey_ = nullptr;
  MarkPrimer primer_{};
};

// Appends the program's mark (keys "Quork" and "Ferny", the fixed primer) to the result
// file: true when the mark was written. The second form takes the generator (tests).
bool appendIntegrityMark(const std::string& resultPath);
bool appendIntegrityMark(const std::string& resultPath, MarkRandom& random);

// The program's sealed mark for content whose digest is `digest`, recording the first bytes
// of `recordedPath` (the name the file is known by once finished). For a writer that appends
// the block itself, e.g. to a file still under a temporary name.
MarkBlock programMarkBlock(const Ripemd160Digest& digest, const std::string& recordedPath);
MarkBlock programMarkBlock(const Ripemd160Digest& digest, const std::string& recordedPath,
                           MarkRandom& random);

// The three enciphering layers and their reverse, on a whole block in place. appendTo
// applies encipherMarkBlock after drawing the marker chain; readIntegrityMark applies
// decipherMarkBlock to a file's last 512 bytes.
void encipherMarkBlock(MarkBlock& block, const char* firstKey, const char* secondKey,
                       const MarkPrimer& primer);
void decipherMarkBlock(MarkBlock& block, const char* firstKey, const char* secondKey,
                       const MarkPrimer& primer);

// What readIntegrityMark concluded about a file.
enum class MarkVerdict {
  kIntact,          // the marker chain holds and the stored digest matches the content
  kContentChanged,  // the marker chain holds but the content's digest differs
  kNoMark,          // an AVI file (RIFF/"AVI " header) whose tail carries no valid mark
  kNotOurs,         // neither an AVI file nor a file with a valid mark
  kUnreadable,      // the file cannot be opened or read
};

struct MarkReport {
  MarkVerdict verdict = MarkVerdict::kUnreadable;
  // Bytes of the stored path field up to its first zero byte (at most 20 bytes); empty
  // unless the marker chain holds.
  std::string pathPrefix;
  Ripemd160Digest storedDigest{};
  // RIPEMD-160 of the file without its last 512 bytes; zero unless the chain holds.
  Ripemd160Digest computedDigest{};
};

// Deciphers the last 512 bytes of `path` with the program's keys and primer, checks the
// marker chain (A in the last byte, B at A with B != A, zero at B) and compares the stored
// digest with the digest of the rest of the file.
MarkReport readIntegrityMark(const std::string& path);

// Short English name of a verdict ("intact", "content changed", ...).
const char* markVerdictName(MarkVerdict verdict);

}  // namespace ostrel
