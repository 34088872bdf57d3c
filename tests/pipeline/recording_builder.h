// Builds recordings in memory for the reader's tests, fuzz seeds and benchmarks: video
// frames with arbitrary payload bytes and right or wrong trailers, split over 510-byte block
// payloads, audio and zero blocks, section marks and unknown blocks. No encoder is needed:
// the reader never looks inside a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/recording_format.h"

namespace ostrel::testing {

struct FrameSpec {
  uint8_t type = kIntraFrame;
  uint8_t counter = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> data;  // the compressed bytes; at least 3 (intra) or 7 (inter)
  bool rightCheck = true;
  // Intra trailer fields.
  uint8_t colourMode = 2;
  uint8_t widthCode = 79;   // 640
  uint8_t heightCode = 59;  // 480
  uint8_t audioRateCode = 2;
  uint8_t hours = 12, minutes = 34, seconds = 56;
};

// The bytes one frame adds to the video stream: frame record, check byte, one byte, marker.
inline std::vector<uint8_t> encodeFrame(const FrameSpec& f) {
  const bool intra = f.type == kIntraFrame;
  std::vector<uint8_t> out(f.data);
  const uint32_t length =
      static_cast<uint32_t>(f.data.size()) - (intra ? kIntraSizeExtra - 24 : kInterSizeExtra - 8);
  if (intra) {
    const uint8_t fields[] = {0xC1,
                              0xC2,
                              0xC3,
                              0xC4,  // m-26..m-23, not interpreted
                              f.colourMode,
                              f.widthCode,
                              f.heightCode,
                              3,  // last-stage shift code
                              1,  // second-stage shift
                              f.seconds,
                              f.minutes,
                              f.hours,
                              7,
                              8,
                              9,  // three further stamp bytes
                              f.audioRateCode};
    out.insert(out.end(), std::begin(fields), std::end(fields));
  }
  out.push_back(f.counter);
  for (int k = 0; k < 3; ++k) {
    out.push_back(static_cast<uint8_t>(length >> (8 * k)));
  }
  for (int k = 0; k < 4; ++k) {
    out.push_back(static_cast<uint8_t>(f.sequence >> (8 * k)));
  }
  const uint8_t check = xorCheck(out.data(), out.size());
  out.push_back(f.rightCheck ? check : static_cast<uint8_t>(check ^ 0x01));
  out.push_back(0x00);  // m-1, not interpreted
  out.insert(out.end(), kEndMarkerFillCount, kEndMarkerFill);
  out.push_back(intra ? kIntraMarkerByte : kInterMarkerByte);
  return out;
}

// Payload bytes that never form an end marker (no 0xFF runs).
inline std::vector<uint8_t> framePayload(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : data) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>((x >> 24) % 0xFF);
  }
  return data;
}

class RecordingBuilder {
 public:
  // Appends a frame to the video stream; whole payloads go out as video blocks at once.
  RecordingBuilder& frame(const FrameSpec& f) { return stream(encodeFrame(f)); }
  // Appends raw bytes to the video stream (filler between frames, damaged data).
  RecordingBuilder& stream(const std::vector<uint8_t>& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    emitWholePayloads();
    return *this;
  }
  size_t streamPosition() const { return streamLength_ + pending_.size(); }
  // Pads the video stream with zero bytes to the end of the current payload and emits it.
  RecordingBuilder& flushVideo() {
    if (!pending_.empty()) {
      stream(std::vector<uint8_t>(kPayloadSize - pending_.size(), 0));
    }
    return *this;
  }
  RecordingBuilder& audio(uint8_t sample = 0x80) {
    return block(kAudioMarker, std::vector<uint8_t>(kPayloadSize, sample), 0x00);
  }
  RecordingBuilder& zeroBlock() { return raw(std::vector<uint8_t>(kBlockSize, 0)); }
  RecordingBuilder& sectionMark(bool rightCrc = true) {
    std::vector<uint8_t> b(kBlockSize, 0x33);
    b[0] = kSectionMarker;
    b[kCheckByteOffset] = crc8(b.data(), kCheckByteOffset);
    if (!rightCrc) {
      b[kCheckByteOffset] ^= 0x01;
    }
    return raw(b);
  }
  RecordingBuilder& unknownBlock() { return raw(std::vector<uint8_t>(kBlockSize, 0x42)); }
  RecordingBuilder& raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A block with the given marker and payload; the check byte is the video check when
  // `check` is left at its default.
  RecordingBuilder& block(uint8_t marker, const std::vector<uint8_t>& payload, int check = -1) {
    bytes_.push_back(marker);
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    bytes_.push_back(check < 0 ? xorCheck(payload.data(), payload.size())
                               : static_cast<uint8_t>(check));
    return *this;
  }
  // The next video payload goes out with this marker and check byte instead (one block).
  RecordingBuilder& nextVideoBlockAs(uint8_t marker, int check) {
    nextMarker_ = marker;
    nextCheck_ = check;
    return *this;
  }

  std::vector<uint8_t>& bytes() { return bytes_; }
  // Hands out what was built so far (whole blocks) and starts again empty.
  std::vector<uint8_t> take() {
    std::vector<uint8_t> out;
    out.swap(bytes_);
    return out;
  }

 private:
  void emitWholePayloads() {
    size_t at = 0;
    while (pending_.size() - at >= kPayloadSize) {
      const std::vector<uint8_t> payload(
          pending_.begin() + static_cast<std::ptrdiff_t>(at),
          pending_.begin() + static_cast<std::ptrdiff_t>(at + kPayloadSize));
      block(nextMarker_, payload, nextCheck_);
      nextMarker_ = kVideoMarker;
      nextCheck_ = -1;
      at += kPayloadSize;
      streamLength_ += kPayloadSize;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> pending_;
  size_t streamLength_ = 0;
  uint8_t nextMarker_ = kVideoMarker;
  int nextCheck_ = -1;
};

}  // namespace ostrel::testing
