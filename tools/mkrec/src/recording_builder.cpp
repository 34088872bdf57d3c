/*
 * Packs coded frames and audio into a stream of fixed blocks. Each frame becomes a record (data,
 * trailer, check byte, spare byte) followed by a marker: a run of fill bytes and a type byte.
 * Records and markers flow as one byte stream into video payloads. A full payload is written as a
 * video block, and buffered audio is written as whole audio blocks right after it, so audio never
 * splits a video payload. endSection and finish close the partial video block and pad the last
 * audio block with silence. endSection also writes a section mark and forgets the previous marker.
 */
#include "mkrec/recording_builder.h"

#include <algorithm>

namespace ostrel::mkrec {
namespace {

// Payload offsets where a marker must not start: at 502 it ends on the block's last byte
// and the reader steps a whole block back; at 503 its type byte lies in the next block
// while the search of this block already tests the byte after the payload.
constexpr std::size_t kWholeBlockRewindStart = kPayloadSize - kMarkerSize;
constexpr std::size_t kBeyondPayloadStart = kScanEndInPayload - 1;
// After a marker that ends at or beyond this payload offset the next block's search
// does not reach back into the block.
constexpr std::size_t kNoReachBackFrom = kPayloadSize - kScanBackMinPosition;

// Appends the low bytes of value, least significant first. For example, 0x012345 with 3 bytes
// gives 45 23 01.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

void appendBlock(std::vector<uint8_t>& out, uint8_t marker, std::span<const uint8_t> payload,
                 uint8_t check) {
  out.push_back(marker);
  out.insert(out.end(), payload.begin(), payload.end());
  out.push_back(check);
}

}  // namespace

// True when kMarkerFillCount fill bytes in a row appear anywhere. Any other byte restarts the
// count.
bool holdsMarkerFill(std::span<const uint8_t> bytes) {
  std::size_t run = 0;
  for (uint8_t b : bytes) {
    run = (b == kMarkerFill) ? run + 1 : 0;
    if (run >= kMarkerFillCount) {
      return true;
    }
  }
  return false;
}

// Data shorter than sizeExtra - fieldCount is zero-padded. The length field, which is the frame
// size minus sizeExtra, is then never below zero.
std::vector<uint8_t> buildFrameRecord(std::span<const uint8_t> data, const TrailerFields& f,
                                      bool wrongCheck) {
  const std::size_t fieldCount = f.intra ? kIntraTrailerFields : kInterTrailerFields;
  const std::size_t sizeExtra = f.intra ? kIntraSizeExtra : kInterSizeExtra;
  // The length field cannot go below zero: short data is filled up with zeros.
  const std::size_t minData = sizeExtra - fieldCount;
  std::vector<uint8_t> record(data.begin(), data.end());
  record.reserve(std::max(data.size(), minData) + fieldCount + kCheckAndSpareBytes);
  record.resize(std::max(data.size(), minData), 0);
  if (f.intra) {
    putLe(record, 0, 4);  // m-26: not interpreted by the reader
    record.push_back(f.colourMode);
    record.push_back(f.widthCode);
    record.push_back(f.heightCode);
    record.push_back(f.lastStageShiftCode);
    record.push_back(f.secondStageShift);
    record.push_back(f.stamp.seconds);
    record.push_back(f.stamp.minutes);
    record.push_back(f.stamp.hours);
    record.insert(record.end(), f.stamp.extra.begin(), f.stamp.extra.end());
    record.push_back(f.rateCode);
  }
  // S = L + extra, and S counts the data and the trailer fields.
  constexpr std::size_t kCounterLengthSequenceBytes = 1 + 3 + 4;
  const std::size_t frameSize = record.size() + kCounterLengthSequenceBytes;
  const auto lengthField = static_cast<uint32_t>(frameSize - sizeExtra);
  record.push_back(f.counter);
  putLe(record, lengthField, 3);
  putLe(record, f.sequence, 4);
  // The check covers every record byte before it, trailer included. Flipping bit 0 guarantees the
  // wrong check differs from the right one.
  uint8_t check = saltedXor(record);
  if (wrongCheck) {
    check ^= 0x01;
  }
  record.push_back(check);
  record.push_back(0x00);  // m-1: not interpreted; never 0xFF, so no fill run reaches the marker
  return record;
}

// Returns the smallest pad that lets the marker after the record avoid both forbidden start
// offsets. If the marker shares a block with the previous marker's end, that previous end must lie
// below kNoReachBackFrom and the new marker must start at or after kScanEndInPayload.
std::size_t RecordingBuilder::placementPadding(std::size_t unitBeforeMarker) const {
  for (std::size_t pad = 0;; ++pad) {
    const std::size_t markerStart = videoPosition_ + pad + unitBeforeMarker;
    const std::size_t offset = markerStart % kPayloadSize;
    if (offset == kWholeBlockRewindStart || offset == kBeyondPayloadStart) {
      continue;
    }
    if (lastMarkerEnd_) {
      const std::size_t lastBlock = *lastMarkerEnd_ / kPayloadSize;
      const std::size_t lastOffset = *lastMarkerEnd_ % kPayloadSize;
      if (markerStart / kPayloadSize == lastBlock &&
          (lastOffset >= kNoReachBackFrom || offset < kScanEndInPayload)) {
        continue;
      }
    }
    return pad;
  }
}

// Both rejections happen before any byte is written, so a refused frame leaves the builder
// unchanged.
FrameStatus RecordingBuilder::appendFrame(std::span<const uint8_t> data,
                                          const TrailerFields& fields, bool wrongCheck) {
  const std::vector<uint8_t> record = buildFrameRecord(data, fields, wrongCheck);
  if (holdsMarkerFill(record)) {
    return FrameStatus::FalseMarker;
  }
  if (record.size() > kMaxRecordSize) {
    return FrameStatus::TooLarge;
  }
  const std::size_t pad = placementPadding(record.size());
  const std::vector<uint8_t> zeros(pad, 0);
  appendVideoBytes(zeros);
  appendVideoBytes(record);
  std::array<uint8_t, kMarkerSize> marker{};
  std::fill_n(marker.begin(), kMarkerFillCount, kMarkerFill);
  marker[kMarkerFillCount] = fields.intra ? kIntraMarker : kInterMarker;
  appendVideoBytes(marker);
  // Recorded in payload-stream bytes, the same units placementPadding compares against.
  lastMarkerEnd_ = videoPosition_;
  return FrameStatus::Written;
}

// videoPosition_ counts every payload byte, including zero fill added when a block is flushed
// early.
void RecordingBuilder::appendVideoBytes(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kPayloadSize - videoFill_);
    std::copy_n(bytes.begin(), n, video_.begin() + static_cast<std::ptrdiff_t>(videoFill_));
    videoFill_ += n;
    videoPosition_ += n;
    bytes = bytes.subspan(n);
    if (videoFill_ == kPayloadSize) {
      flushVideoBlock();
    }
  }
}

void RecordingBuilder::flushVideoBlock() {
  std::fill(video_.begin() + static_cast<std::ptrdiff_t>(videoFill_), video_.end(), 0);
  // This is the index of the block about to be appended, because out_ only grows by whole blocks.
  videoBlocks_.push_back(out_.size() / kBlockSize);
  appendBlock(out_, kVideoMarker, video_, saltedXor(video_));
  // Skips the position past the zero fill, so videoPosition_ % kPayloadSize stays equal to
  // videoFill_.
  videoPosition_ += kPayloadSize - videoFill_;
  videoFill_ = 0;
  flushAudio(false);
}

// While a video payload is half full, audio waits. It is then written after that video block when
// the block is flushed.
void RecordingBuilder::appendAudio(std::span<const uint8_t> samples) {
  audio_.insert(audio_.end(), samples.begin(), samples.end());
  if (videoFill_ == 0) {
    flushAudio(false);
  }
}

// Only whole payloads are written. The remainder stays buffered unless fillWithSilence pads it to
// one last block.
void RecordingBuilder::flushAudio(bool fillWithSilence) {
  std::size_t used = 0;
  while (audio_.size() - used >= kPayloadSize) {
    const std::span<const uint8_t> payload(audio_.data() + used, kPayloadSize);
    appendBlock(out_, kAudioMarker, payload, saltedXor(payload));
    used += kPayloadSize;
  }
  audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(used));
  if (fillWithSilence && !audio_.empty()) {
    audio_.resize(kPayloadSize, kSilence);
    appendBlock(out_, kAudioMarker, audio_, saltedXor(audio_));
    audio_.clear();
  }
}

void RecordingBuilder::endSection() {
  if (videoFill_ > 0) {
    flushVideoBlock();
  }
  flushAudio(true);
  const auto mark = sectionMarkBlock();
  out_.insert(out_.end(), mark.begin(), mark.end());
  // After a section mark the next frame's placement ignores markers from the previous section.
  lastMarkerEnd_.reset();
}

void RecordingBuilder::finish() {
  if (videoFill_ > 0) {
    flushVideoBlock();
  }
  flushAudio(true);
}

// An all-zero block with the section marker first and a crc8 over every byte before kCheckOffset.
std::array<uint8_t, kBlockSize> sectionMarkBlock() {
  std::array<uint8_t, kBlockSize> block{};
  block[0] = kSectionMarker;
  block[kCheckOffset] = crc8(std::span<const uint8_t>(block.data(), kCheckOffset));
  return block;
}

}  // namespace ostrel::mkrec
