// Block classification and the check values of the recording format.
#include "pipeline/recording_format.h"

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
  uint8_t value = 0;
  for (size_t n = 0; n < size; ++n) {
    value ^= data[n];
  }
  return static_cast<uint8_t>(value ^ kCheckXor);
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
  t.sequence = static_cast<uint32_t>(f[4]) | (static_cast<uint32_t>(f[5]) << 8) |
               (static_cast<uint32_t>(f[6]) << 16) | (static_cast<uint32_t>(f[7]) << 24);
  t.check = f[8];
  return t;
}

uint32_t PictureHeader::sequence() const {
  const size_t s = kIntraTrailerLength - 6;  // m-6
  return static_cast<uint32_t>(bytes[s]) | (static_cast<uint32_t>(bytes[s + 1]) << 8) |
         (static_cast<uint32_t>(bytes[s + 2]) << 16) | (static_cast<uint32_t>(bytes[s + 3]) << 24);
}

}  // namespace ostrel
