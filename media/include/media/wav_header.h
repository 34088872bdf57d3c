// The temporary WAV file's 48-byte header: the exact image of the file's first 48 bytes.
#pragma once

#include <array>
#include <cstdint>

namespace ostrel {

// Layout of the temporary WAV file.
inline constexpr uint32_t kWavHeaderSize = 48;    // bytes written at offset 0 on completion
inline constexpr int64_t kWavSamplesStart = 48;   // first audio sample of an output file
inline constexpr uint32_t kWavRiffSizeBias = 8;   // RIFF size = end - 8
inline constexpr uint32_t kWavDataSizeBias = 44;  // data size = end - 44 (data chunk body)
inline constexpr uint32_t kWavInitialSampleRate = 15500;
inline constexpr uint32_t kWavRiffSizePlaceholder = 29;
inline constexpr uint32_t kWavDataSizePlaceholder = 1;

// The header record. Field order and widths match the file byte for byte (little-endian on
// disk; serialise() and parse() convert explicitly, so the host's byte order never matters).
struct WavHeader {
  std::array<char, 4> riffTag;       // "RIFF"
  uint32_t riffSize;                 // end - 8
  std::array<char, 4> formType;      // "WAVE"
  std::array<char, 4> formatTag4cc;  // "fmt "
  uint32_t formatChunkSize;          // 16
  uint16_t formatTag;                // 1: PCM
  uint16_t channels;                 // 1
  uint32_t samplesPerSecond;         // 7500 or 15500, possibly corrected at completion
  uint32_t bytesPerSecond;           // copied from samplesPerSecond (8-bit mono)
  uint16_t blockAlign;               // 1
  uint16_t bitsPerSample;            // 8
  std::array<char, 4> dataTag;       // "data"
  uint32_t dataSize;                 // end - 44
  std::array<uint8_t, 4> dataLead;   // first four bytes of the data chunk: 0, 0, 0, 0

  // The values a freshly created file carries.
  static WavHeader creationValues();

  std::array<uint8_t, kWavHeaderSize> serialise() const;
  static WavHeader parse(const std::array<uint8_t, kWavHeaderSize>& bytes);
};

static_assert(sizeof(WavHeader) == kWavHeaderSize, "WavHeader must be the 48-byte file image");

}  // namespace ostrel
