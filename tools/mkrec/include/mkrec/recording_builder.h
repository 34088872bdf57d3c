// Lays compressed frames, audio and section marks out in 512-byte blocks.
//
// Frames follow each other across the payloads of video blocks; each frame record is
// followed by its check byte, a spare byte and the end marker. The builder places every
// frame so that the reader's end search meets its marker exactly once, where it lies:
//   - a marker never starts at payload offset 502 or 503 (the search there would step a
//     whole block back or look at a byte beyond the payload);
//   - a frame that ends in the block where the previous marker ended keeps its marker
//     within the last bytes of that block, where the next block's search reaches back;
// it shifts a frame by zero bytes placed in front of its record until both hold.
// It refuses frames whose bytes hold seven 0xFF in a row, the start of an end marker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mkrec/format.h"

namespace ostrel::mkrec {

struct StampFields {
  uint8_t hours = 0, minutes = 0, seconds = 0;
  std::array<uint8_t, 3> extra{};  // shown after the time, in trailer order m-14..m-12
};

// The picture fields of one frame's trailer.
struct TrailerFields {
  bool intra = true;
  // Intra only:
  uint8_t colourMode = kColourModeColour;
  uint8_t widthCode = 0;
  uint8_t heightCode = 0;
  uint8_t lastStageShiftCode = 0;
  uint8_t secondStageShift = 0;
  StampFields stamp;
  uint8_t rateCode = kRateCodeHigh;
  // Both kinds:
  uint8_t counter = 0;
  uint32_t sequence = 0;
};

enum class FrameStatus {
  Written,
  FalseMarker,  // the frame's bytes hold seven 0xFF in a row: code it differently
  TooLarge,     // the frame could not be gathered by the reader before it drops its data
};

// True when `bytes` holds seven 0xFF in a row.
bool holdsMarkerFill(std::span<const uint8_t> bytes);

// Frame record (data, trailer fields), check byte and spare byte, without the marker.
// `data` is the compressed bit stream, already padded as the caller wants it.
std::vector<uint8_t> buildFrameRecord(std::span<const uint8_t> data, const TrailerFields& fields,
                                      bool wrongCheck);

class RecordingBuilder {
 public:
  // Largest frame record the builder accepts (leaves room for placement and carry).
  static constexpr std::size_t kMaxRecordSize = kAssemblyLimit - 4 * kPayloadSize;

  // Appends one frame. On FalseMarker or TooLarge nothing is written.
  FrameStatus appendFrame(std::span<const uint8_t> data, const TrailerFields& fields,
                          bool wrongCheck);

  // Queues samples; every whole payload of them goes out as an audio block after the
  // video block being filled (so audio never comes ahead of the frame it belongs to,
  // which matters at the start, where the reader drops audio met before the stream).
  void appendAudio(std::span<const uint8_t> samples);

  // Ends a section: completes the current video block with zeros, sends the queued audio
  // (filled up with silence) and writes a section mark. Frames after it start afresh.
  void endSection();

  // Completes the last video block and sends the rest of the queued audio.
  void finish();

  // Whole blocks written so far.
  const std::vector<uint8_t>& bytes() const { return out_; }
  std::vector<uint8_t>& bytes() { return out_; }
  // Block indices (into bytes()) of every video block written.
  const std::vector<std::size_t>& videoBlocks() const { return videoBlocks_; }

 private:
  void appendVideoBytes(std::span<const uint8_t> bytes);
  void flushVideoBlock();
  void flushAudio(bool fillWithSilence);
  std::size_t placementPadding(std::size_t unitBeforeMarker) const;

  std::vector<uint8_t> out_;
  std::vector<std::size_t> videoBlocks_;
  std::array<uint8_t, kPayloadSize> video_{};
  std::size_t videoFill_ = 0;
  std::vector<uint8_t> audio_;
  // Where the previous end marker ended: video stream position (block * payload + offset).
  std::optional<std::size_t> lastMarkerEnd_;
  std::size_t videoPosition_ = 0;  // bytes of video payload written so far
};

// Builds a section mark block: marker 0xAE, zero payload, CRC-8 of bytes 0..510.
std::array<uint8_t, kBlockSize> sectionMarkBlock();

}  // namespace ostrel::mkrec
