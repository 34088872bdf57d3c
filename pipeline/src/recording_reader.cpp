// The recording reader: block walk, audio hand-off, frame assembly and picture decisions.
#include "pipeline/recording_reader.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <span>

namespace ostrel {
namespace {

// The payload of a zero block, played as silence.
constexpr std::array<uint8_t, kPayloadSize> kSilencePayload = [] {
  std::array<uint8_t, kPayloadSize> a{};
  a.fill(kSilenceSample);
  return a;
}();

// The end search backs up over the previous payload's last bytes only once more than this
// many bytes have been collected.
constexpr size_t kBackupMinStart = kEndMarkerLength + 2;

// The end search reads ahead of its last start (findEndMarker); the farthest it reads from
// a payload written just below the overflow point stays inside the assembly buffer.
static_assert(kAssemblyOverflowAt - 1 + kPayloadSize - kEndMarkerLength + 62 <
              kAssemblyCapacity + kFramePadding);

// The XOR of the bytes alone, without the check's constant.
uint8_t plainXor(const uint8_t* data, size_t size) {
  return static_cast<uint8_t>(xorCheck(data, size) ^ kCheckXor);
}

}  // namespace

RecordingReader::RecordingReader(ReaderContext& context, TraceSink& trace)
    : context_(context), trace_(trace), buffer_(kAssemblyCapacity + kFramePadding, 0) {}

bool RecordingReader::openSource(const std::string& path) {
  std::unique_ptr<RecordingSource> source = openRecordingFile(path);
  if (!source) {
    return false;
  }
  attachSource(std::move(source));
  return true;
}

void RecordingReader::attachSource(std::unique_ptr<RecordingSource> source) {
  readAhead_.detach();  // before the old source goes
  source_ = std::move(source);
  sourceLength_ = source_ ? source_->length() : 0;
  percentSpan_ = {};
  // The read-ahead window, no larger than the recording needs (rounded to whole blocks).
  const uint64_t wholeBlocks = (sourceLength_ + kBlockSize - 1) / kBlockSize * kBlockSize;
  readAhead_.attach(source_.get(), sourceLength_,
                    static_cast<size_t>(std::min<uint64_t>(kReadAheadSize, wholeBlocks)));
  window_ = nullptr;
  windowStart_ = 0;
  windowLength_ = 0;
}

const uint8_t* RecordingReader::fetchBlock(uint64_t number) {
  const uint64_t offset = number * kBlockSize;
  if (offset >= windowStart_ && offset - windowStart_ + kBlockSize <= windowLength_) {
    return window_ + (offset - windowStart_);
  }
  windowStart_ = offset;
  windowLength_ = 0;
  if (!source_ || offset >= sourceLength_) {
    return nullptr;
  }
  const std::span<const uint8_t> window = readAhead_.windowAt(offset);
  if (window.size() < kBlockSize) {
    return nullptr;
  }
  window_ = window.data();
  windowLength_ = window.size();
  return window_;
}

BlockRead RecordingReader::nextBlock(const uint8_t*& payload, BlockKind& kind, uint8_t* videoCopy) {
  if (sourceLength_ == 0) {
    return BlockRead::Error;
  }
  if (sourceLength_ / kBlockSize < blockNumber_ + 1) {
    return BlockRead::End;
  }
  if (pendingRewind_ > static_cast<int32_t>(kBlockSize)) {
    pendingRewind_ = 0;
  } else if (pendingRewind_ > 0) {
    --blockNumber_;  // the block in which the last frame ended is read again
  }
  const uint8_t* block = fetchBlock(blockNumber_);
  if (block == nullptr) {
    return BlockRead::Error;
  }

  kind = classifyBlock(block, stopImages_);
  payload = block + kPayloadOffset;
  if (kind == BlockKind::AudioBlock && block[0] == kZeroMarker) {
    payload = kSilencePayload.data();
    if (counters_.started) {
      trace_.traceFormat(" Zero block %llu, make it silence audio ",
                         static_cast<unsigned long long>(blockNumber_));
    }
  }
  ++blockNumber_;

  BlockFacts facts;
  facts.zeroBlock = kind == BlockKind::AudioBlock && block[0] == kZeroMarker;
  if (kind == BlockKind::SectionMark && block[kCheckByteOffset] != crc8(block, kCheckByteOffset)) {
    kind = BlockKind::VideoBlock;
    facts.markCheckFailed = true;
    trace_.traceText(" Bad src in type 2 \n ");
  }
  if (kind == BlockKind::VideoBlock) {
    const uint8_t check = videoCopy != nullptr
                              ? copyWithXorCheck(videoCopy, block + kPayloadOffset, kPayloadSize)
                              : xorCheck(block + kPayloadOffset, kPayloadSize);
    payloadXor_ = static_cast<uint8_t>(check ^ kCheckXor);
    if (block[kCheckByteOffset] != check) {
      facts.videoCheckFailed = true;
      trace_.traceText(" BAD VIDEO BLOCK !!!!!!! \n ");
    }
  }
  if (pendingRewind_ > 0 && kind != BlockKind::VideoBlock) {
    // The block read again is no longer the video block the frame ended in (the file
    // changed under the reader): going back to it again would never end.
    pendingRewind_ = 0;
  }
  if (blockNumber_ > blocksTold_) {  // not a block read again
    blocksTold_ = blockNumber_;
    facts.kind = kind;
    context_.blockRead(facts);
  }
  return BlockRead::Read;
}

int32_t RecordingReader::percentAt(uint64_t blockNumber) {
  // The percent changes only every hundredth of the recording: one division when it does,
  // none for the blocks between.
  if (blockNumber < percentSpan_.first || blockNumber >= percentSpan_.end) {
    const uint64_t blocks = sourceLength_ / kBlockSize;
    const uint64_t percent = std::min<uint64_t>(blockNumber * 100 / blocks, 100);
    // The blocks with this percent: from the first whose product reaches it to the first
    // that reaches the next one (100 holds to the end).
    percentSpan_.percent = static_cast<int32_t>(percent);
    percentSpan_.first = (percent * blocks + 99) / 100;
    percentSpan_.end = percent >= 100 ? UINT64_MAX : ((percent + 1) * blocks + 99) / 100;
  }
  return percentSpan_.percent;
}

BlockRead RecordingReader::readBlock(uint8_t* payload, BlockKind& kind) {
  const uint8_t* data = nullptr;
  const BlockRead result = nextBlock(data, kind, nullptr);
  if (result == BlockRead::Read) {
    std::memcpy(payload, data, kPayloadSize);
  }
  return result;
}

ReadResult RecordingReader::readPicture(int32_t& progress) {
  writePosition_ = 0;
  collectedXor_ = 0;
  pictureReady_ = false;
  abortFlag_->store(false, std::memory_order_relaxed);
  stoppedByAbort_ = false;

  for (;;) {
    if (pictureReady_) {
      return ReadResult::PictureReady;
    }
    if (abortFlag_->load(std::memory_order_relaxed)) {
      stoppedByAbort_ = true;
      return ReadResult::EndOfRecording;
    }
    if (counters_.repeatCount > 0) {
      --counters_.repeatCount;
      return ReadResult::RepeatPicture;
    }

    const uint8_t* payload = nullptr;
    BlockKind kind = BlockKind::UnknownBlock;
    // A video payload lands at the write position directly; the bytes there are free.
    switch (nextBlock(payload, kind, buffer_.data() + writePosition_)) {
      case BlockRead::End:
        return ReadResult::EndOfRecording;
      case BlockRead::Error:
        return ReadResult::ReadError;
      case BlockRead::Read:
        break;
    }

    // 64-bit arithmetic: no overflow however long the recording; the block number never
    // exceeds the block count, so the percent stays within 0..100.
    const int32_t percent = percentAt(blockNumber_);
    if (percent != progress) {
      progress = percent;
      trace_.traceFormat("Fpointer %d BlockNum %llu ", percent,
                         static_cast<unsigned long long>(blockNumber_));
    }

    switch (kind) {
      case BlockKind::VideoBlock:
        if (appendVideoPayload()) {
          ReadResult result = ReadResult::NoPicture;
          if (decidePicture(result)) {
            return result;
          }
        }
        break;
      case BlockKind::AudioBlock:
        if (counters_.started && !context_.sectionPending()) {
          context_.appendAudio(payload, kPayloadSize);
          trace_.traceText("a");
        }
        break;
      case BlockKind::SectionMark:
        return counters_.started ? ReadResult::NewSection : ReadResult::NoPicture;
      case BlockKind::UnknownBlock:
        break;
    }
  }
}

bool RecordingReader::appendVideoPayload() {
  const size_t start = writePosition_;

  if (pendingRewind_ > 0) {
    // This is the block in which the previous frame ended, read again: what follows that
    // frame's marker begins the next frame.
    const auto rewind = static_cast<size_t>(pendingRewind_);
    std::memmove(buffer_.data(), buffer_.data() + start + rewind, kBlockSize);
    if (rewind >= kPayloadSize) {
      trace_.traceText(" Block seek error ");
      writePosition_ = 0;
    } else {
      writePosition_ = kPayloadSize - rewind;
    }
    collectedXor_ = plainXor(buffer_.data(), writePosition_);
    pendingRewind_ = 0;
    return false;
  }

  collectedXor_ ^= payloadXor_;
  const bool found = findFrameEnd(start);
  writePosition_ += kPayloadSize;
  if (writePosition_ >= kAssemblyOverflowAt) {
    trace_.traceText("PosToWr next ofverflow error !!!!!!!!!!");
    writePosition_ = 0;
    collectedXor_ = 0;
  }
  return found;
}

bool RecordingReader::findFrameEnd(size_t newPayloadStart) {
  const size_t p = newPayloadStart;
  // Back up over the previous payload's last bytes so a marker straddling the two blocks
  // is found. A marker must lie wholly within the bytes written so far: its last byte at
  // most at the new payload's last byte.
  const size_t first = p > kBackupMinStart ? p - kEndMarkerLength : p;
  const size_t end = p + kPayloadSize - kEndMarkerLength + 1;
  uint8_t* buffer = buffer_.data();

  const size_t i = findEndMarker(buffer, first, end);
  if (i == end) {
    return false;
  }

  const int64_t rewind =
      static_cast<int64_t>(i) - static_cast<int64_t>(p) + static_cast<int64_t>(kEndMarkerLength);
  pendingRewind_ = rewind > 0 ? static_cast<int32_t>(rewind) : 0;

  const bool intra = buffer[i + kEndMarkerFillCount] == kIntraMarkerByte;
  frameType_ = intra ? kIntraFrame : kInterFrame;
  // A marker so close to the buffer's start that its trailer would begin before it: the
  // fields are not there to read, and the frame is treated as one that fails its check.
  trailerComplete_ = i >= (intra ? kIntraTrailerLength : kCommonTrailerLength);
  if (!trailerComplete_) {
    trailer_ = FrameTrailer{};
    checkKnown_ = false;
    frameSize_ = 0;
    return true;
  }

  trailer_ = FrameTrailer::parse(buffer + i);
  checkKnown_ = false;
  uint32_t size = trailer_.length;
  if (intra) {
    std::memcpy(header_.bytes.data(), buffer + i - kIntraTrailerLength, kIntraTrailerLength);
    context_.restartStamp(header_);
    size += kIntraSizeExtra;
  } else {
    size += kInterSizeExtra;
  }
  if (i - 1 > size) {
    // Frame record, check byte, one byte, marker and two more bytes to the buffer's start.
    const size_t frameStart = i - size - 2;
    const uint8_t* from = buffer + frameStart;
    const size_t collected = p + kPayloadSize;
    if (collected - size < size) {
      // The frame is most of what was collected: its check value is the XOR of everything
      // collected without the few bytes before and after it, so the frame's own bytes are
      // not read again; they are only moved.
      checkValue_ =
          static_cast<uint8_t>(collectedXor_ ^ plainXor(buffer, frameStart) ^
                               plainXor(from + size, collected - frameStart - size) ^ kCheckXor);
      assert(checkValue_ == xorCheck(from, size));
      if (frameStart != 0) {
        std::memmove(buffer, from, size + kFrameMoveExtra);
      }
    } else {
      // The check value is taken in the same pass as the move.
      checkValue_ = copyWithXorCheck(buffer, from, size);
      std::memmove(buffer + size, from + size, kFrameMoveExtra);
    }
    checkKnown_ = true;
  }
  if (size > kAssemblyCapacity) {
    size = kOversizeCheckLength;
  }
  frameSize_ = size;
  return true;
}

void RecordingReader::discardFrame() {
  pictureReady_ = false;
  writePosition_ = 0;
  collectedXor_ = 0;
}

void RecordingReader::markPictureReady() {
  pictureReady_ = true;
  // The decoder reads the frame in place; what follows it is zero, never stale bytes.
  std::memset(buffer_.data() + frameSize_, 0, kFramePadding);
}

void RecordingReader::startStream() {
  counters_.expectedCounter = trailer_.counter;
  counters_.sequence = trailer_.sequence;
  counters_.started = true;
  counters_.counting = true;
  const uint32_t rate = audioRateFromCode(header_.audioRateCode());
  if (rate != 0) {
    context_.setWavSampleRate(rate);
  }
}

bool RecordingReader::frameCheckHolds() const {
  const uint8_t* buffer = buffer_.data();
  return trailerComplete_ &&
         (checkKnown_ ? checkValue_ : xorCheck(buffer, frameSize_)) == buffer[frameSize_];
}

void RecordingReader::markBadPicture() {
  trace_.traceFormat(" VIDEO %d FRAME CRC ERROR!!! ", static_cast<int>(context_.picturesInFile()));
  trace_.traceFormat(" Video data size %ld, frame type %d, audio find %d",
                     static_cast<long>(frameSize_), static_cast<int>(frameType_),
                     static_cast<int>(context_.audioReferencePosition()));
  counters_.bad = true;
  context_.countBadFrame();
}

bool RecordingReader::decideBeforeStart(bool intra, ReadResult& result) {
  // The first good intra frame is passed over, the next starts the stream.
  if (intra && counters_.startSkip == 0) {
    startStream();
    markPictureReady();
    result = ReadResult::PictureReady;
    return true;
  }
  if (intra) {
    --counters_.startSkip;
  }
  discardFrame();
  return false;
}

bool RecordingReader::followSequence(bool intra) {
  if (!intra && counters_.counting) {
    if (counters_.sequence != trailer_.sequence) {
      counters_.bad = true;
      return false;
    }
  } else if (intra && counters_.bad) {
    // An intra frame ends a bad-picture period: the counters start again from its trailer.
    counters_.bad = false;
    context_.clearSyncCountdown();
    counters_.sequence = trailer_.sequence;
    counters_.expectedCounter = trailer_.counter;
  }
  return true;
}

void RecordingReader::fillCounterGap() {
  // Gaps in the picture counter are filled by repeats of the picture after the gap.
  const uint8_t counter = trailer_.counter;
  if (counter > counters_.expectedCounter) {
    counters_.repeatCount =
        static_cast<int8_t>(static_cast<uint8_t>(counter - counters_.expectedCounter));
    counters_.expectedCounter = counter;
  } else if (counter < counters_.expectedCounter) {
    counters_.repeatCount =
        static_cast<int8_t>(static_cast<uint8_t>(counter - counters_.expectedCounter - 1));
    counters_.expectedCounter = counter;
  }
  if (counters_.repeatCount < 0) {
    trace_.traceText(" ===== cnt_freez error =====");
    counters_.repeatCount = 0;
  }
}

bool RecordingReader::decidePicture(ReadResult& result) {
  const bool intra = frameType_ == kIntraFrame;

  // The frame's own check.
  bool failed = false;
  if (!frameCheckHolds()) {
    if (counters_.started) {
      markBadPicture();
      failed = true;
    } else {
      discardFrame();
      // Without its trailer a frame can never start the stream.
      if (counters_.startSkip != 0 || !trailerComplete_) {
        result = ReadResult::NoPicture;
        return true;
      }
    }
  }

  // Inter frames are not decoded while the worker waits for a new output file.
  if (!intra && context_.sectionPending()) {
    ++counters_.sequence;
    result = ReadResult::NoPicture;
    return true;
  }

  // While counting, every frame advances the expected sequence and picture counter.
  if (counters_.counting) {
    ++counters_.sequence;
    ++counters_.expectedCounter;
  }

  if (!counters_.started) {
    return decideBeforeStart(intra, result);
  }
  // In a bad-picture period difference frames, and a frame that failed its check, repeat
  // the last good picture; so does a difference frame out of sequence.
  if ((!intra && counters_.bad) || (failed && counters_.bad) || !followSequence(intra)) {
    result = ReadResult::RepeatPicture;
    return true;
  }
  fillCounterGap();

  // A picture to decode.
  markPictureReady();
  return false;
}

void RecordingReader::resetForOutputFile() {
  counters_.repeatCount = 0;
  counters_.startSkip = 0;
  counters_.expectedCounter = header_.counter();
  counters_.sequence = header_.sequence();
}

RecordingReader::Position RecordingReader::position() const {
  Position p;
  p.blockNumber = blockNumber_;
  p.pendingRewind = pendingRewind_;
  p.header = header_;
  p.counters = counters_;
  return p;
}

void RecordingReader::resumeAt(const Position& p) {
  blockNumber_ = p.blockNumber;
  blocksTold_ = std::max(blocksTold_, p.blockNumber);
  pendingRewind_ = p.pendingRewind;
  header_ = p.header;
  counters_ = p.counters;
  writePosition_ = 0;
  collectedXor_ = 0;
  pictureReady_ = false;
}

void RecordingReader::resetRun() {
  readAhead_.detach();
  source_.reset();
  sourceLength_ = 0;
  percentSpan_ = {};
  blockNumber_ = 0;
  blocksTold_ = 0;
  pendingRewind_ = 0;
  window_ = nullptr;
  windowStart_ = 0;
  windowLength_ = 0;
  writePosition_ = 0;
  collectedXor_ = 0;
  pictureReady_ = false;
  counters_.repeatCount = 0;
  counters_.expectedCounter = 0;
  counters_.sequence = 0;
  counters_.startSkip = 1;
  counters_.counting = false;
  counters_.bad = false;
  counters_.started = false;
}

}  // namespace ostrel
