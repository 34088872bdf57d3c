#include "pipeline/recording_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "pipeline/reader_context.h"
#include "pipeline/recording_reader.h"
#include "pipeline/recording_source.h"

namespace ostrel {
namespace {

// Passes reads through and counts every whole block the first time it goes by. The reader
// reads forward in block-aligned pieces and only steps back inside what it already read, so
// each block is counted once.
class BlockTallySource final : public RecordingSource {
 public:
  BlockTallySource(std::unique_ptr<RecordingSource> inner, const StopImages& stopImages,
                   BlockTally& tally)
      : inner_(std::move(inner)), stopImages_(stopImages), tally_(tally) {}

  uint64_t length() const override { return inner_->length(); }

  int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    const int64_t got = inner_->readAt(offset, buffer, size);
    if (got > 0) {
      take(offset, buffer, static_cast<size_t>(got));
    }
    return got;
  }

 private:
  // Counts the whole blocks in bytes [offset, offset + size) not counted yet; a block that
  // arrives in two reads is collected until it is whole.
  void take(uint64_t offset, const uint8_t* bytes, size_t size) {
    const uint64_t end = offset + size;
    uint64_t need = counted_ + partialFill_;
    if (offset > need) {  // a jump forward: start again at the next block boundary
      counted_ = (offset + kBlockSize - 1) / kBlockSize * kBlockSize;
      partialFill_ = 0;
      need = counted_;
    }
    while (need >= offset && need < end) {
      const size_t available = static_cast<size_t>(end - need);
      const uint8_t* from = bytes + (need - offset);
      if (partialFill_ == 0 && available >= kBlockSize) {
        countBlock(from);
      } else {
        const size_t part = std::min(kBlockSize - partialFill_, available);
        std::memcpy(partial_.data() + partialFill_, from, part);
        partialFill_ += part;
        if (partialFill_ < kBlockSize) {
          return;
        }
        countBlock(partial_.data());
        partialFill_ = 0;
      }
      counted_ += kBlockSize;
      need = counted_;
    }
  }

  void countBlock(const uint8_t* block) {
    BlockKind kind = classifyBlock(block, stopImages_);
    if (kind == BlockKind::SectionMark &&
        block[kCheckByteOffset] != crc8(block, kCheckByteOffset)) {
      ++tally_.sectionMarksBadCheck;
      kind = BlockKind::VideoBlock;
    }
    switch (kind) {
      case BlockKind::SectionMark:
        ++tally_.sectionMarks;
        break;
      case BlockKind::VideoBlock:
        ++tally_.video;
        if (block[kCheckByteOffset] != xorCheck(block + kPayloadOffset, kPayloadSize)) {
          ++tally_.videoBadCheck;
        }
        break;
      case BlockKind::AudioBlock:
        ++tally_.audio;
        if (block[0] == kZeroMarker) {
          ++tally_.zero;
        }
        break;
      case BlockKind::UnknownBlock:
        ++tally_.unknown;
        break;
    }
  }

  std::unique_ptr<RecordingSource> inner_;
  const StopImages& stopImages_;
  BlockTally& tally_;
  uint64_t counted_ = 0;  // blocks before this offset are counted
  std::array<uint8_t, kBlockSize> partial_{};
  size_t partialFill_ = 0;
};

// What the reader reaches of a run, reduced to counting.
class SummaryContext final : public ReaderContext {
 public:
  bool pending = false;
  uint64_t badFrames = 0;
  uint64_t audioBytes = 0;
  StampTime stamp;

  bool sectionPending() const override { return pending; }
  void appendAudio(const uint8_t* /*samples*/, size_t count) override { audioBytes += count; }
  void countBadFrame() override { ++badFrames; }
  uint32_t picturesInFile() const override { return 0; }
  uint32_t audioReferencePosition() const override { return 0; }
  void setWavSampleRate(uint32_t /*samplesPerSecond*/) override {}
  void clearSyncCountdown() override {}
  void restartStamp(const PictureHeader& header) override { stamp.restart(header); }
};

}  // namespace

double SectionSummary::durationSeconds() const {
  return static_cast<double>(frames + repeats) / kStampFractionsPerSecond;
}

RecordingSummary summariseRecording(const std::string& path, const StopImages& stopImages,
                                    TraceSink& trace) {
  std::unique_ptr<RecordingSource> file = openRecordingFile(path);
  if (!file) {
    RecordingSummary summary;
    summary.status = SummaryStatus::SourceNotOpened;
    return summary;
  }
  return summariseRecording(std::move(file), stopImages, trace);
}

RecordingSummary summariseRecording(std::unique_ptr<RecordingSource> file,
                                    const StopImages& stopImages, TraceSink& trace) {
  RecordingSummary summary;
  summary.sourceLength = file->length();
  summary.blocks.trailingBytes = summary.sourceLength % kBlockSize;

  SummaryContext context;
  RecordingReader reader(context, trace);
  reader.setStopImages(stopImages);
  reader.attachSource(
      std::make_unique<BlockTallySource>(std::move(file), stopImages, summary.blocks));

  bool firstSection = true;
  bool lastWasRepeat = false;
  SectionSummary* section = nullptr;
  uint64_t audioAtSectionStart = 0;
  uint64_t badAtSectionStart = 0;
  auto closeSection = [&] {
    if (section != nullptr) {
      section->audioBytes = context.audioBytes - audioAtSectionStart;
      section->badFrames = context.badFrames - badAtSectionStart;
    }
  };
  int32_t progress = 0;
  for (;;) {
    const uint64_t badBefore = context.badFrames;
    const ReadResult result = reader.readPicture(progress);
    if (result == ReadResult::EndOfRecording) {
      break;
    }
    if (result == ReadResult::ReadError) {
      summary.status = SummaryStatus::ReadError;
      break;
    }
    if (result == ReadResult::NewSection) {
      if (section != nullptr) {
        context.pending = true;
        reader.resetForOutputFile();
      }
      lastWasRepeat = false;
      continue;
    }
    if (result == ReadResult::PictureReady && (firstSection || context.pending)) {
      closeSection();
      const PictureHeader& header = reader.pictureHeader();
      summary.sections.push_back({});
      section = &summary.sections.back();
      section->width = header.width();
      section->height = header.height();
      section->colourMode = header.colourMode();
      section->audioRate = audioRateFromCode(header.audioRateCode());
      section->firstStamp = context.stamp;
      audioAtSectionStart = firstSection ? 0 : context.audioBytes;
      badAtSectionStart = firstSection ? 0 : context.badFrames;
      reader.setStartSkip(0);
      reader.setRepeatCount(0);
      firstSection = false;
      context.pending = false;
    }
    if (section == nullptr ||
        (result != ReadResult::PictureReady && result != ReadResult::RepeatPicture)) {
      continue;
    }
    if (result == ReadResult::PictureReady) {
      ++section->frames;
      if (reader.frameType() == kIntraFrame) {
        ++section->intraFrames;
      }
      lastWasRepeat = false;
    } else {
      ++section->repeats;
      // A run of repeats that a bad frame began is not a gap in the counter.
      if (!lastWasRepeat && context.badFrames == badBefore) {
        ++section->counterGaps;
      }
      lastWasRepeat = true;
    }
    section->lastStamp = context.stamp;
    context.stamp.advance();
  }
  closeSection();
  return summary;
}

}  // namespace ostrel
