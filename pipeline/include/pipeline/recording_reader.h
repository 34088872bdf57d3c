// The recording reader: walks the recording block by block, sends audio to the temporary
// WAV file, assembles compressed frames, checks them and decides what the worker gets next.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/read_ahead.h"
#include "pipeline/reader_context.h"
#include "pipeline/recording_format.h"
#include "pipeline/recording_source.h"
#include "pipeline/trace.h"

namespace ostrel {

// The reader's answers; Cancelled is added by the worker.
enum class ReadResult : int {
  NoPicture = 0,
  PictureReady = 1,
  EndOfRecording = 2,
  ReadError = 3,
  RepeatPicture = 4,
  NewSection = 5,
  Cancelled = 8,
};

// Result codes of readBlock.
enum class BlockRead : int { Read = 1, End = 2, Error = 3 };

// Size of the pieces in which the recording is read (a whole number of blocks).
inline constexpr size_t kReadAheadSize = size_t{256} << 10;

class RecordingReader {
 public:
  RecordingReader(ReaderContext& context, TraceSink& trace);
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  // --- Preparation -----------------------------------------------------------------------
  void setStopImages(const StopImages& images) { stopImages_ = images; }
  const StopImages& stopImages() const { return stopImages_; }
  // Opens the recording file; false when it cannot be opened.
  bool openSource(const std::string& path);
  // Takes an already opened source (the tests' scripted sources).
  void attachSource(std::unique_ptr<RecordingSource> source);
  uint64_t sourceLength() const { return sourceLength_; }

  // --- The worker's entry ----------------------------------------------------------------
  // One step of the conversion. `progress` is the caller's percent; it is updated (and a
  // trace line sent) when it changes.
  ReadResult readPicture(int32_t& progress);
  // Set by the progress dialog's Cancel (any thread); cleared at each readPicture call. An
  // abort seen during a call ends it with EndOfRecording.
  void requestAbort() noexcept { abortFlag_->store(true, std::memory_order_relaxed); }
  // Whether the last readPicture ended because of the abort flag rather than at the end of
  // the recording, so that the worker can report the cancel as such.
  bool stoppedByAbort() const noexcept { return stoppedByAbort_; }
  // Makes the reader poll (and clear) `flag` instead of its own abort flag, so that a front
  // end can set it without knowing the reader (a signal handler included). `flag` must
  // outlive the reader or be replaced before it goes.
  void useAbortFlag(std::atomic<bool>& flag) noexcept { abortFlag_ = &flag; }

  // --- Block level (readPicture's outer loop uses it; public for tests and tools) ----------
  // Reads the next block: its 510-byte payload into `payload` and its kind.
  BlockRead readBlock(uint8_t* payload, BlockKind& kind);
  uint64_t blockNumber() const { return blockNumber_; }

  // --- What frame output and the job read ---------------------------------------------------
  const PictureHeader& pictureHeader() const { return header_; }
  uint8_t frameType() const { return frameType_; }   // of the frame just cut out
  uint32_t frameSize() const { return frameSize_; }  // bytes, from the buffer's start
  // The assembly buffer; the frame just cut out starts here and is decoded in place. It is
  // followed by at least kFramePadding zero bytes when readPicture returns PictureReady.
  const uint8_t* frameData() const { return buffer_.data(); }
  size_t assemblyBufferSize() const { return buffer_.size(); }
  bool streamStarted() const { return counters_.started; }
  int8_t repeatCount() const { return counters_.repeatCount; }
  void setRepeatCount(int8_t count) { counters_.repeatCount = count; }
  int32_t startSkip() const { return counters_.startSkip; }
  void setStartSkip(int32_t count) { counters_.startSkip = count; }
  bool badFlag() const { return counters_.bad; }
  uint32_t sequence() const { return counters_.sequence; }

  // An output file begins with the frame just cut out: nothing is passed over any more
  // (start skip 0) and no repeats are owed (repeat count 0).
  void beginOutputFile() {
    counters_.startSkip = 0;
    counters_.repeatCount = 0;
  }
  // --- Reading on from an earlier point -----------------------------------------------------
  // The reader's state between two readPicture calls. Each call assembles its frame only from
  // blocks it reads itself, so this is all a later reader needs to read on from that point
  // and come to the same answers (the source must be the same recording).
  // What the reader carries from one frame to the next: whether a picture has been seen,
  // whether the counter is checked, the skip at the start, the bad flag, the sequence number,
  // the counter expected next and the repeat count.
  struct FrameCounters {
    bool started = false;
    bool counting = false;
    int32_t startSkip = 1;
    bool bad = false;
    uint32_t sequence = 0;
    uint8_t expectedCounter = 0;
    int8_t repeatCount = 0;
  };
  struct Position {
    uint64_t blockNumber = 0;
    int32_t pendingRewind = 0;
    PictureHeader header;
    FrameCounters counters;
  };
  Position position() const;
  // Takes up a position that position() gave (on a reader of the same recording). Blocks
  // read from there are not told to the context again.
  void resumeAt(const Position& position);

  // Per output file: repeat count and start skip 0, expected counter and sequence number
  // re-seeded from the latest intra trailer.
  void resetForOutputFile();
  // End of a run: releases the source and returns to the state of a fresh run (block 0,
  // start skip 1, nothing started, counters 0).
  void resetRun();

 private:
  // Returns a pointer to block `number` inside the read-ahead window, refilling it when
  // needed; nullptr when the block cannot be read whole.
  const uint8_t* fetchBlock(uint64_t number);
  // readBlock without the copy: `payload` points into the read-ahead window (or at
  // silence) until the next block is read. A video payload is also copied to `videoCopy`
  // when given, in the same pass as its check.
  BlockRead nextBlock(const uint8_t*& payload, BlockKind& kind, uint8_t* videoCopy);
  // The progress percent after `blockNumber` blocks of the recording (0..100).
  int32_t percentAt(uint64_t blockNumber);
  void markPictureReady();
  // Takes in the video payload already copied to the write position; true when a frame was
  // cut out.
  bool appendVideoPayload();
  bool findFrameEnd(size_t newPayloadStart);
  // Picture decisions for the frame just cut out; true with `result` when readPicture must
  // return at once.
  bool decidePicture(ReadResult& result);
  // Whether the frame just cut out has its trailer and its check value holds.
  bool frameCheckHolds() const;
  // A frame failed its check after the stream started: traced, counted, a bad-picture period.
  void markBadPicture();
  // decidePicture before the stream has started.
  bool decideBeforeStart(bool intra, ReadResult& result);
  // The sequence check of a difference frame (false: out of sequence, a bad-picture period
  // begins); an intra frame ends a bad-picture period.
  bool followSequence(bool intra);
  // Sets the repeat count that fills a gap in the picture counter.
  void fillCounterGap();
  void startStream();
  void discardFrame();

  ReaderContext& context_;
  TraceSink& trace_;
  StopImages stopImages_;
  std::unique_ptr<RecordingSource> source_;
  uint64_t sourceLength_ = 0;
  // The blocks [first, end) whose progress percent is `percent` (empty until first asked).
  struct PercentSpan {
    uint64_t first = 0;
    uint64_t end = 0;
    int32_t percent = 0;
  };
  PercentSpan percentSpan_;
  uint64_t blockNumber_ = 0;
  uint64_t blocksTold_ = 0;  // blocks told to the context (blockRead)
  int32_t pendingRewind_ = 0;
  std::atomic<bool> abort_{false};
  std::atomic<bool>* abortFlag_ = &abort_;
  bool stoppedByAbort_ = false;

  // Declared after source_, so it is destroyed first: its thread may be reading the source.
  ReadAhead readAhead_;
  const uint8_t* window_ = nullptr;  // the window readAhead_ gave last
  uint64_t windowStart_ = 0;         // byte offset of window_[0]
  size_t windowLength_ = 0;          // valid bytes in window_

  std::vector<uint8_t> buffer_;  // assembly buffer (capacity + padding)
  size_t writePosition_ = 0;
  uint8_t collectedXor_ = 0;  // XOR of buffer_[0, writePosition_), once a payload is taken in
  uint8_t payloadXor_ = 0;    // XOR of the last video payload read
  bool pictureReady_ = false;

  PictureHeader header_;
  FrameTrailer trailer_;          // of the frame just cut out
  bool trailerComplete_ = false;  // its trailer lay wholly inside the buffer
  bool checkKnown_ = false;       // checkValue_ was taken while the frame was moved
  uint8_t checkValue_ = 0;
  uint8_t frameType_ = kIntraFrame;
  uint32_t frameSize_ = 0;

  FrameCounters counters_;
};

}  // namespace ostrel
