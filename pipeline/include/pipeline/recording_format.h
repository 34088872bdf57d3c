// The recorder's file format: 512-byte blocks, their kinds and check bytes, the end marker
// and trailer of a compressed frame, and the picture header taken from intra trailers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "veltra_shift_code.h"

namespace ostrel {

// --- Blocks -------------------------------------------------------------------------------
inline constexpr size_t kBlockSize = 512;        // one block on the recorder's medium
inline constexpr size_t kPayloadOffset = 1;      // after the kind marker
inline constexpr size_t kPayloadSize = 510;      // bytes 1..510
inline constexpr size_t kCheckByteOffset = 511;  // last byte of a block

inline constexpr uint8_t kSectionMarker = 0xAE;  // a section mark (recording stopped)
inline constexpr uint8_t kVideoMarker = 0x01;    // a piece of a compressed frame
inline constexpr uint8_t kAudioMarker = 0x81;    // 510 samples of 8-bit unsigned mono sound
inline constexpr uint8_t kZeroMarker = 0x00;     // unwritten block, played as silence
inline constexpr uint8_t kSilenceSample = 0x81;  // the sample value of silence
inline constexpr uint8_t kCheckXor = 0x5A;       // folded into video block and frame checks

enum class BlockKind : uint8_t { SectionMark, VideoBlock, AudioBlock, UnknownBlock };

// 1-Wire CRC-8 (reflected polynomial 0x8C, initial 0, no final XOR).
uint8_t crc8(const uint8_t* data, size_t size);
// XOR of the bytes, XOR 0x5A: the check value of a video block payload and of a frame.
uint8_t xorCheck(const uint8_t* data, size_t size);
// Copies `size` bytes forward from `source` to `destination` (which may overlap it when it
// lies before it) and returns xorCheck of the bytes: one pass instead of two.
// SSE2 on x86-64, the scalar form elsewhere.
uint8_t copyWithXorCheck(uint8_t* destination, const uint8_t* source, size_t size);
// The scalar form: the readable statement of the rule, and the vector form's twin in tests.
uint8_t copyWithXorCheckScalar(uint8_t* destination, const uint8_t* source, size_t size);

// The 512-byte image of a stop block from a system file; all zero until loaded.
struct StopImage {
  std::array<uint8_t, kBlockSize> bytes{};
  bool valid() const { return crc8(bytes.data(), kCheckByteOffset) == bytes[kCheckByteOffset]; }
};

struct StopImages {
  StopImage circular;  // SecStopCirc.bin
  StopImage linear;    // SecStopLin.bin
};

// Kind of a raw block, before its check byte is applied.
BlockKind classifyBlock(const uint8_t* block, const StopImages& stopImages);

// --- Frames -------------------------------------------------------------------------------
inline constexpr size_t kEndMarkerLength = 8;  // seven 0xFF, then the frame type byte
inline constexpr size_t kEndMarkerFillCount = 7;
inline constexpr uint8_t kEndMarkerFill = 0xFF;
inline constexpr uint8_t kIntraMarkerByte = 0xF0;  // frame type 0
inline constexpr uint8_t kInterMarkerByte = 0xF1;  // frame type 1
inline constexpr uint8_t kIntraFrame = 0;
inline constexpr uint8_t kInterFrame = 1;
inline constexpr size_t kIntraTrailerLength = 26;   // bytes m-26..m-1 before the marker
inline constexpr size_t kCommonTrailerLength = 10;  // bytes m-10..m-1, both frame types
inline constexpr uint32_t kIntraSizeExtra = 27;     // frame size = length field + 27
inline constexpr uint32_t kInterSizeExtra = 15;     // frame size = length field + 15
// What is moved to the buffer's start beyond the frame record: check byte, one byte,
// the marker and two more bytes.
inline constexpr size_t kFrameMoveExtra = 12;

// Assembly buffer: frames are collected here, moved to its start and decoded in place.
inline constexpr size_t kAssemblyCapacity = 500000;
// Collected data is dropped when the write position reaches this (a frame that long is
// never completed).
inline constexpr size_t kAssemblyOverflowAt = 499488;
// A frame size above kAssemblyCapacity is checked over this many bytes instead.
inline constexpr uint32_t kOversizeCheckLength = 250000;
// Zero bytes kept after the frame handed to the decoder (its bit reader may fetch ahead);
// the buffer is allocated this much beyond kAssemblyCapacity.
inline constexpr size_t kFramePadding = 64;

// The first i in [first, end) at which an end marker (seven 0xFF, then 0xF0 or 0xF1)
// starts in `buffer`, or `end`. May read the bytes up to end + 62. SSE2 on x86-64.
size_t findEndMarker(const uint8_t* buffer, size_t first, size_t end);
// The scalar form, and the vector form's twin in tests.
size_t findEndMarkerScalar(const uint8_t* buffer, size_t first, size_t end);

// Audio rates coded in the intra trailer (low four bits).
inline constexpr uint8_t kAudioRateCodeMask = 0x0F;
inline constexpr uint32_t kAudioRateLow = 7500;    // code 1
inline constexpr uint32_t kAudioRateHigh = 15500;  // code 2
// Samples per second for an audio rate code, or 0 for "leave the rate as it is".
uint32_t audioRateFromCode(uint8_t code);

// The common trailer fields of one frame (bytes m-10..m-1 before its end marker).
struct FrameTrailer {
  uint8_t counter = 0;    // m-10: picture counter
  uint32_t length = 0;    // m-9: 24-bit little-endian length field
  uint32_t sequence = 0;  // m-6: 32-bit little-endian sequence number
  uint8_t check = 0;      // m-2: frame check byte
  // `end` points at the first byte of the end marker; the ten bytes before it are read.
  static FrameTrailer parse(const uint8_t* end);
};

// The picture header's colour modes; any other value is treated as colour but decoded grey.
inline constexpr uint8_t kColourModeGrey = 0;    // black-and-white recording
inline constexpr uint8_t kColourModeColour = 2;  // colour recording (8 rows fewer coded)

// Copy of the latest intra trailer (bytes m-26..m-1 before the marker).
struct PictureHeader {
  std::array<uint8_t, kIntraTrailerLength> bytes{};

  uint8_t colourMode() const { return at(22); }  // kColourModeGrey or kColourModeColour
  uint8_t widthCode() const { return at(21); }   // width = (code + 1) * 8
  uint8_t heightCode() const { return at(20); }  // height = (code + 1) * 8
  uint32_t width() const { return (widthCode() + 1u) * 8u; }
  uint32_t height() const { return (heightCode() + 1u) * 8u; }
  uint8_t lastStageShiftCode() const { return at(19); }
  // The last stage's shift the decoder gets: the code plus 2, kept to 8 bits.
  uint8_t lastStageShift() const { return veltra::lastStageShift(lastStageShiftCode()); }
  uint8_t secondStageShift() const { return at(18); }
  uint8_t seconds() const { return at(17); }
  uint8_t minutes() const { return at(16); }
  uint8_t hours() const { return at(15); }
  // The three further stamp bytes, in the order m-14, m-13, m-12.
  uint8_t stampExtra(int index) const { return at(14 - index); }
  uint8_t audioRateCode() const { return at(11) & kAudioRateCodeMask; }
  uint8_t counter() const { return at(10); }
  uint32_t sequence() const;

 private:
  // Byte m-k of the trailer.
  uint8_t at(size_t k) const { return bytes[kIntraTrailerLength - k]; }
};

}  // namespace ostrel
