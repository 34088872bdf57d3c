/*
 * Writes and checks a fixed-size mark appended to the end of output files. The block starts as
 * clock-seeded random bytes and takes a path prefix and a RIPEMD-160 digest of the file's earlier
 * content. Before it is written it gets a marker chain (a at a fixed offset, b at block[a], zero
 * at block[b]) and is enciphered by Blowfish, a four-pass XOR scramble started from the primer,
 * and Blowfish with the other key. readIntegrityMark reverses these layers on a file's last block,
 * uses the chain to tell a mark from other bytes, and compares the stored digest with one computed
 * over everything before the block.
 */
#include "media/integrity_mark.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "media/blowfish.h"
#include "media/owned_file.h"
#include "media/secure_wipe.h"

namespace ostrel {
namespace {

// The pair used both by programMarkBlock and by readIntegrityMark; a mark reads back only with the
// same pair and the same primer.
constexpr const char kFirstKey[] = "Quork";
constexpr const char kSecondKey[] = "Ferny";
// What the key pointers hold while no keys are set.
constexpr const char kBlankKey[] = "    ";

// Draws for B before giving up on the generator: a generator stuck on one value would
// otherwise keep the marker loop from ever ending.
constexpr int kMaxMarkerDraws = 1 << 16;

// The scramble's primer, fixed for every mark the program writes (a reader needs the same
// value). Stored byte by byte into the caller's buffer rather than kept as one constant.
void buildPrimer(MarkPrimer& primer) {
  primer[0] = 0x5E;
  primer[1] = 0x13;
  primer[2] = 0xA7;
  primer[3] = 0x6C;
  primer[4] = 0xF1;
  primer[5] = 0x08;
  primer[6] = 0x9B;
  primer[7] = 0x42;
  primer[8] = 0xD6;
  primer[9] = 0x2F;
  primer[10] = 0xC4;
  primer[11] = 0x71;
  primer[12] = 0x3A;
  primer[13] = 0xE9;
  primer[14] = 0x85;
  primer[15] = 0x1D;
  primer[16] = 0xB0;
  primer[17] = 0x67;
  primer[18] = 0xFC;
  primer[19] = 0x24;
}

bool keyLengthAccepted(const char* key) {
  if (key == nullptr) {
    return false;
  }
  const std::size_t length = std::strlen(key);
  return length >= kMarkMinKeyLength && length <= kMarkMaxKeyLength;
}

// A fresh cipher on each call, so each layer is keyed only by its own key; the whole block is
// processed in place.
void blowfishLayer(MarkBlock& block, const char* key, bool encrypt) {
  BlowfishContext cipher;
  cipher.setKey(key);
  if (encrypt) {
    cipher.encryptBuffer(block.data(), block.size());
  } else {
    cipher.decryptBuffer(block.data(), block.size());
  }
}

// Passes 1 and 3 run up through the block, passes 2 and 4 down.
bool passRunsUpward(std::size_t pass) {
  return pass % 2 == 0;
}

// One scramble pass (or its reverse) with its own ring: each byte is combined with the
// unscrambled byte five places earlier in the pass's direction, the first five with the ring.
void scramblePass(MarkBlock& block, std::uint8_t* ring, bool upward, bool undo) {
  // k walks the pass's ring slot by slot. With a ring of five, byte 0 is XORed with ring[0], which
  // then holds plain byte 0, so byte 5 is XORed with plain byte 0.
  std::size_t k = 0;
  for (std::size_t n = 0; n < block.size(); ++n) {
    const std::size_t i = upward ? n : block.size() - 1 - n;
    const std::uint8_t in = block[i];
    const std::uint8_t out = static_cast<std::uint8_t>(ring[k] ^ in);
    block[i] = out;
    // The ring always keeps the plain byte (the input when scrambling, the output when undoing),
    // which lets the undo rebuild the same sequence of masks.
    ring[k] = undo ? out : in;
    k = (k + 1) % kScrambleRingSize;
  }
}

void scrambleLayer(MarkBlock& block, const MarkPrimer& primer, bool undo) {
  // A working copy: each pass uses and changes its own slice of kScrambleRingSize bytes at pass ×
  // kScrambleRingSize, while the caller's primer stays as given.
  MarkPrimer rings = primer;
  for (std::size_t step = 0; step < kScrambleRingCount; ++step) {
    // Undoing runs the passes last to first, since each pass scrambled the output of the one
    // before.
    const std::size_t pass = undo ? kScrambleRingCount - 1 - step : step;
    scramblePass(block, rings.data() + pass * kScrambleRingSize, passRunsUpward(pass), undo);
  }
  secureWipe(rings.data(), rings.size());
}

// Appends the block to an existing file; on a failed write the file is cut back to its
// earlier length so no partial mark is left behind.
bool appendToExistingFile(const std::string& path, const MarkBlock& block) {
  // "r+b" opens only a file that already exists; nothing is created here.
  OwnedFile file = openFile(path.c_str(), "r+b");
  if (!file) {
    return false;
  }
  std::error_code error;
  const std::uintmax_t originalSize = std::filesystem::file_size(path, error);
  if (error) {
    return false;
  }
  bool written = std::fseek(file.get(), 0, SEEK_END) == 0 &&
                 std::fwrite(block.data(), 1, block.size(), file.get()) == block.size();
  // Flush and close run even after a failed write, so the file is always closed before any
  // cut-back.
  written = std::fflush(file.get()) == 0 && written;
  written = std::fclose(file.release()) == 0 && written;
  if (!written) {
    // The answer is false whether or not the cut-back succeeds.
    std::filesystem::resize_file(path, originalSize, error);
  }
  return written;
}

bool looksLikeAvi(const std::uint8_t* head, std::size_t size) {
  // Needs "RIFF" at byte 0 and "AVI " at byte 8; fewer than 12 bytes read means not an AVI.
  constexpr std::size_t kRiffHeaderSize = 12;
  return size >= kRiffHeaderSize && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "AVI ", 4) == 0;
}

bool markerChainHolds(const MarkBlock& block) {
  // Example: a=7, block[7]=42 and block[42]=0 passes; block[7]=7 fails. Random or wrongly
  // deciphered bytes seldom form such a chain.
  const std::uint8_t a = block[kMarkMarkerIndexOffset];
  const std::uint8_t b = block[a];
  return b != a && block[b] == 0;
}

}  // namespace

std::int64_t ClockSeededRandom::systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ClockSeededRandom::ClockSeededRandom(SecondsClock clock) : clock_(std::move(clock)) {}

void ClockSeededRandom::reseedFromClock() {
  // Seeded with whole seconds, so reseeds within the same second give the same sequence.
  std::srand(static_cast<unsigned>(clock_()));
}

std::uint8_t ClockSeededRandom::nextByte() {
  return static_cast<std::uint8_t>(std::rand() % kMarkMarkerRange);
}

IntegrityMark::IntegrityMark(MarkRandom& random) : random_(random) {}

IntegrityMark::~IntegrityMark() {
  reset();
}

// The block gets fresh random bytes rather than zeros, so fields never set carry noise; the keys
// fall back to kBlankKey until setKeys.
void IntegrityMark::reset() {
  secureWipe(block_.data(), block_.size());
  random_.reseedFromClock();
  for (std::uint8_t& byte : block_) {
    byte = random_.nextByte();
  }
  firstKey_ = kBlankKey;
  secondKey_ = kBlankKey;
  secureWipe(primer_.data(), primer_.size());
}

bool IntegrityMark::setKeys(const char* firstKey, const char* secondKey, const MarkPrimer& primer) {
  if (!keyLengthAccepted(firstKey) || !keyLengthAccepted(secondKey)) {
    return false;
  }
  firstKey_ = firstKey;
  secondKey_ = secondKey;
  primer_ = primer;
  return true;
}

// Longer paths keep only their first kMarkPathSize bytes with no terminator; shorter ones are
// zero-padded, and the reader stops at the first zero.
void IntegrityMark::setPathPrefix(const std::string& path) {
  const std::size_t copied = std::min(path.size(), kMarkPathSize);
  std::memcpy(block_.data() + kMarkPathOffset, path.data(), copied);
  std::memset(block_.data() + kMarkPathOffset + copied, 0, kMarkPathSize - copied);
}

void IntegrityMark::setDigest(const Ripemd160Digest& digest) {
  std::memcpy(block_.data() + kMarkDigestOffset, digest.data(), kMarkDigestSize);
}

MarkBlock IntegrityMark::seal() {
  // Seal works on the block and then restores this copy, so the markers never stay behind and each
  // seal draws new ones over the same content.
  MarkBlock saved = block_;

  random_.reseedFromClock();
  const std::uint8_t a = random_.nextByte();
  std::uint8_t b = random_.nextByte();
  // b is redrawn until it differs from a; after kMaxMarkerDraws draws it becomes a + 1, which as a
  // byte wraps 255 to 0.
  for (int draws = 1; b == a; ++draws) {
    b = draws < kMaxMarkerDraws ? random_.nextByte() : static_cast<std::uint8_t>(a + 1);
  }
  block_[kMarkMarkerIndexOffset] = a;
  block_[a] = b;
  block_[b] = 0;

  // Uses the keys from setKeys; after reset alone these are kBlankKey.
  encipherMarkBlock(block_, firstKey_, secondKey_, primer_);
  const MarkBlock sealed = block_;

  block_ = saved;
  secureWipe(saved.data(), saved.size());
  return sealed;
}

bool IntegrityMark::appendTo(const std::string& path) {
  return appendToExistingFile(path, seal());
}

void encipherMarkBlock(MarkBlock& block, const char* firstKey, const char* secondKey,
                       const MarkPrimer& primer) {
  // Blowfish with the first key, the scramble, then Blowfish with the second; decipherMarkBlock
  // undoes them in exactly the reverse order.
  blowfishLayer(block, firstKey, true);
  scrambleLayer(block, primer, false);
  blowfishLayer(block, secondKey, true);
}

void decipherMarkBlock(MarkBlock& block, const char* firstKey, const char* secondKey,
                       const MarkPrimer& primer) {
  blowfishLayer(block, secondKey, false);
  scrambleLayer(block, primer, true);
  blowfishLayer(block, firstKey, false);
}

MarkBlock programMarkBlock(const Ripemd160Digest& digest, const std::string& recordedPath,
                           MarkRandom& random) {
  MarkPrimer primer;
  buildPrimer(primer);
  IntegrityMark mark(random);
  mark.reset();
  mark.reset();
  mark.setKeys(kFirstKey, kSecondKey, primer);
  // The local primer is wiped right after setKeys has assigned it into the mark.
  secureWipe(primer.data(), primer.size());
  mark.setPathPrefix(recordedPath);
  mark.setDigest(digest);
  const MarkBlock sealed = mark.seal();
  mark.reset();
  return sealed;
}

MarkBlock programMarkBlock(const Ripemd160Digest& digest, const std::string& recordedPath) {
  ClockSeededRandom random;
  return programMarkBlock(digest, recordedPath, random);
}

bool appendIntegrityMark(const std::string& resultPath, MarkRandom& random) {
  // The digest covers the file as it is before the mark, the same bytes readIntegrityMark hashes
  // (its size minus kMarkBlockSize).
  return appendToExistingFile(resultPath,
                              programMarkBlock(hashFileRipemd160(resultPath), resultPath, random));
}

bool appendIntegrityMark(const std::string& resultPath) {
  ClockSeededRandom random;
  return appendIntegrityMark(resultPath, random);
}

MarkReport readIntegrityMark(const std::string& path) {
  MarkReport report;
  // Only files that end are opened: a FIFO would wait for a writer when opened, and never
  // end when read.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error ||
      (!std::filesystem::is_regular_file(status) && !std::filesystem::is_block_file(status))) {
    return report;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return report;
  }
  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  if (end < 0) {
    return report;
  }
  const auto size = static_cast<std::uintmax_t>(end);
  file.seekg(0);

  constexpr std::size_t kHeadSize = 12;
  std::uint8_t head[kHeadSize] = {};
  file.read(reinterpret_cast<char*>(head), kHeadSize);
  // gcount, not kHeadSize, is passed, so a file shorter than the header simply counts as not an
  // AVI.
  const bool avi = looksLikeAvi(head, static_cast<std::size_t>(file.gcount()));
  // Files without a valid mark are told apart: AVI files get kNoMark, all others kNotOurs.
  const MarkVerdict withoutMark = avi ? MarkVerdict::kNoMark : MarkVerdict::kNotOurs;
  if (size < kMarkBlockSize) {
    report.verdict = withoutMark;
    return report;
  }

  MarkBlock block{};
  // Clears the end-of-file state a short header read may have set, so the seek and read below can
  // work.
  file.clear();
  file.seekg(static_cast<std::streamoff>(size - kMarkBlockSize));
  file.read(reinterpret_cast<char*>(block.data()), kMarkBlockSize);
  if (file.gcount() != static_cast<std::streamsize>(kMarkBlockSize)) {
    return report;
  }
  file.close();

  MarkPrimer primer;
  buildPrimer(primer);
  decipherMarkBlock(block, kFirstKey, kSecondKey, primer);
  secureWipe(primer.data(), primer.size());
  // A broken chain means no mark; the block is wiped before returning.
  if (!markerChainHolds(block)) {
    secureWipe(block.data(), block.size());
    report.verdict = withoutMark;
    return report;
  }

  const std::uint8_t* pathField = block.data() + kMarkPathOffset;
  // The prefix ends at the first zero, or at kMarkPathSize when it fills the whole field.
  const std::size_t pathLength =
      static_cast<std::size_t>(std::find(pathField, pathField + kMarkPathSize, 0) - pathField);
  report.pathPrefix.assign(reinterpret_cast<const char*>(pathField), pathLength);
  std::memcpy(report.storedDigest.data(), block.data() + kMarkDigestOffset, kMarkDigestSize);
  secureWipe(block.data(), block.size());

  const std::optional<Ripemd160Digest> computed =
      hashFilePrefixRipemd160(path, size - kMarkBlockSize);
  if (!computed) {
    report.verdict = MarkVerdict::kUnreadable;
    return report;
  }
  report.computedDigest = *computed;
  report.verdict = report.computedDigest == report.storedDigest ? MarkVerdict::kIntact
                                                                : MarkVerdict::kContentChanged;
  return report;
}

const char* markVerdictName(MarkVerdict verdict) {
  switch (verdict) {
    case MarkVerdict::kIntact:
      return "intact";
    case MarkVerdict::kContentChanged:
      return "content changed";
    case MarkVerdict::kNoMark:
      return "no mark";
    case MarkVerdict::kNotOurs:
      return "not a file of ours";
    case MarkVerdict::kUnreadable:
      return "unreadable";
  }
  // Reached only for a value outside the listed ones.
  return "unknown";
}

}  // namespace ostrel
