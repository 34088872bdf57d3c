// Block classification and the check values of the recording format.
#include "pipeline/recording_format.h"

#include <algorithm>
#include <cstring>

#include "media/little_endian.h"
#include "recording_scan.h"

namespace ostrel {

uint8_t crc8(const uint8_t* data, size_t size) {
  uint8_t crc = 0;
  for (size_t n = 0; n < size; ++n) {
    uint8_t byte = data[n];
    for (int bit = 0; bit < 8; ++bit) {
      const bool low = ((crc ^ byte) & 1u) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (low) {
        crc ^= 0x8C;
      }
      byte = static_cast<uint8_t>(byte >> 1);
    }
  }
  return crc;
}

uint8_t xorCheck(const uint8_t* data, size_t size) {
  // Eight bytes at a time, folded at the end; the XOR of bytes does not depend on order.
  uint64_t wide = 0;
  size_t n = 0;
  for (; n + sizeof(wide) <= size; n += sizeof(wide)) {
    uint64_t word;
    std::memcpy(&word, data + n, sizeof(word));
    wide ^= word;
  }
  uint8_t value = 0;
  for (int shift = 0; shift < 64; shift += 8) {
    value ^= static_cast<uint8_t>(wide >> shift);
  }
  for (; n < size; ++n) {
    value ^= data[n];
  }
  return static_cast<uint8_t>(value ^ kCheckXor);
}

uint8_t copyWithXorCheckScalar(uint8_t* destination, const uint8_t* source, size_t size) {
  // Each 32-byte piece is loaded whole before it is stored, so a destination before the
  // source is safe even when the two overlap.
  uint64_t wide[4] = {0, 0, 0, 0};
  size_t n = 0;
  for (; n + sizeof(wide) <= size; n += sizeof(wide)) {
    uint64_t words[4];
    std::memcpy(words, source + n, sizeof(words));
    std::memcpy(destination + n, words, sizeof(words));
    for (int k = 0; k < 4; ++k) {
      wide[k] ^= words[k];
    }
  }
  for (; n + sizeof(uint64_t) <= size; n += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, source + n, sizeof(word));
    std::memcpy(destination + n, &word, sizeof(word));
    wide[0] ^= word;
  }
  const uint64_t folded = wide[0] ^ wide[1] ^ wide[2] ^ wide[3];
  uint8_t value = 0;
  for (int shift = 0; shift < 64; shift += 8) {
    value ^= static_cast<uint8_t>(folded >> shift);
  }
  for (; n < size; ++n) {
    const uint8_t byte = source[n];
    destination[n] = byte;
    value ^= byte;
  }
  return static_cast<uint8_t>(value ^ kCheckXor);
}

// The marker's seven 0xFF bytes cover exactly one position of every stride-7 lattice, so
// only every seventh byte is looked at until a 0xFF turns up; then the seven starts whose
// run covers it are tried in order, which keeps "the first marker wins".
size_t findEndMarkerScalar(const uint8_t* buffer, size_t first, size_t end) {
  for (size_t probe = first + kEndMarkerFillCount - 1; probe < end + kEndMarkerFillCount - 1;
       probe += kEndMarkerFillCount) {
    if (buffer[probe] != kEndMarkerFill) {
      continue;
    }
    const size_t from = probe + 1 - kEndMarkerFillCount;
    const size_t to = std::min(probe + 1, end);
    for (size_t i = from; i < to; ++i) {
      if (isEndMarkerAt(buffer + i)) {
        return i;
      }
    }
  }
  return end;
}

namespace {

bool matchesStopImage(const uint8_t* block, const StopImage& image) {
  return block[0] == image.bytes[0] && block[kCheckByteOffset] == image.bytes[kCheckByteOffset];
}

}  // namespace

BlockKind classifyBlock(const uint8_t* block, const StopImages& stopImages) {
  if (matchesStopImage(block, stopImages.circular) || matchesStopImage(block, stopImages.linear) ||
      block[0] == kSectionMarker) {
    return BlockKind::SectionMark;
  }
  switch (block[0]) {
    case kVideoMarker:
      return BlockKind::VideoBlock;
    case kAudioMarker:
    case kZeroMarker:
      return BlockKind::AudioBlock;
    default:
      return BlockKind::UnknownBlock;
  }
}

uint32_t audioRateFromCode(uint8_t code) {
  switch (code & kAudioRateCodeMask) {
    case 1:
      return kAudioRateLow;
    case 2:
      return kAudioRateHigh;
    default:
      return 0;
  }
}

FrameTrailer FrameTrailer::parse(const uint8_t* end) {
  FrameTrailer t;
  const uint8_t* f = end - kCommonTrailerLength;  // m-10
  t.counter = f[0];
  t.length = static_cast<uint32_t>(f[1]) | (static_cast<uint32_t>(f[2]) << 8) |
             (static_cast<uint32_t>(f[3]) << 16);
  t.sequence = loadLittleEndian<uint32_t>(f + 4);
  t.check = f[8];
  return t;
}

uint32_t PictureHeader::sequence() const {
  const size_t s = kIntraTrailerLength - 6;  // m-6
  return loadLittleEndian<uint32_t>(bytes.data() + s);
}

}  // namespace ostrel
