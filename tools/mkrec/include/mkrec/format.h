// The recorder's container numbers as the recording maker writes them.
//
// These restate the numbers the converter reads (pipeline/recording_format.h and the
// decoder's bit layout) on purpose, and the maker writes them with code of its own: a
// recording made here tests the reader against the format's rules, not against the reader's
// own code, so a mistake shared by both could not hide. Do not replace them with the
// reader's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel::mkrec {

inline constexpr std::size_t kBlockSize = 512;    // one block on the recorder's medium
inline constexpr std::size_t kPayloadSize = 510;  // bytes 1..510 of a block
inline constexpr std::size_t kCheckOffset = 511;  // the block's check byte

inline constexpr uint8_t kVideoMarker = 0x01;
inline constexpr uint8_t kAudioMarker = 0x81;
inline constexpr uint8_t kSectionMarker = 0xAE;
inline constexpr uint8_t kZeroMarker = 0x00;     // an unwritten block: read as silence
inline constexpr uint8_t kUnknownMarker = 0x42;  // any marker the reader skips
inline constexpr uint8_t kCheckSalt = 0x5A;      // XORed into video block and frame checks
inline constexpr uint8_t kSilence = 0x81;        // the recorder's silent sample

// End marker: seven 0xFF then the frame type byte.
inline constexpr std::size_t kMarkerFillCount = 7;
inline constexpr uint8_t kMarkerFill = 0xFF;
inline constexpr uint8_t kIntraMarker = 0xF0;
inline constexpr uint8_t kInterMarker = 0xF1;
inline constexpr std::size_t kMarkerSize = kMarkerFillCount + 1;

// Trailer fields inside the frame record (offsets m-26..m-3 intra, m-10..m-3 inter).
inline constexpr std::size_t kIntraTrailerFields = 24;
inline constexpr std::size_t kInterTrailerFields = 8;
// Frame size S = L + kIntraSizeExtra (intra) or L + kInterSizeExtra (inter).
inline constexpr std::size_t kIntraSizeExtra = 27;
inline constexpr std::size_t kInterSizeExtra = 15;
// Check byte at m-2 and one uninterpreted byte at m-1 between record and marker.
inline constexpr std::size_t kCheckAndSpareBytes = 2;

// The reader drops what it has gathered when its write position reaches this.
inline constexpr std::size_t kAssemblyLimit = 499488;
// The reader tries marker starts at payload offsets below this in the block just read.
inline constexpr std::size_t kScanEndInPayload = 504;
// A straddling marker is looked for this many bytes before the new payload.
inline constexpr std::size_t kScanBackReach = 8;
// Above this write position a block's scan reaches back into the previous payload.
inline constexpr std::size_t kScanBackMinPosition = 10;

inline constexpr unsigned kPicturesPerSecond = 25;
inline constexpr unsigned kRateLow = 7500;
inline constexpr unsigned kRateHigh = 15500;
inline constexpr uint8_t kRateCodeLow = 1;
inline constexpr uint8_t kRateCodeHigh = 2;

inline constexpr uint8_t kColourModeGrey = 0;
inline constexpr uint8_t kColourModeColour = 2;
// A colour recording's height field counts this many rows more than the coded picture.
inline constexpr unsigned kColourHeightExtra = 8;
inline constexpr unsigned kSizeStep = 8;
inline constexpr unsigned kMaxCodedSide = 2048;

// Dallas/Maxim 1-Wire CRC-8 (reflected polynomial 0x8C, initial 0, no final XOR).
uint8_t crc8(std::span<const uint8_t> bytes);

// XOR of the bytes, XOR kCheckSalt: the video block and frame check value.
uint8_t saltedXor(std::span<const uint8_t> bytes);

}  // namespace ostrel::mkrec
