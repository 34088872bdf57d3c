// The one narrow interface through which the recording reader reaches the rest of the run:
// the worker's section state and bad-frame count, the temporary WAV file, the audio timing
// and the time stamp. The conversion job implements it; the reader depends on nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/recording_format.h"

namespace ostrel {

// What the reader found in one block, told the first time the block is read.
struct BlockFacts {
  BlockKind kind = BlockKind::UnknownBlock;  // as the reader uses it
  bool zeroBlock = false;                    // an unwritten block, played as silence
  bool markCheckFailed = false;              // a section mark whose CRC-8 fails, used as video
  bool videoCheckFailed = false;  // a video block whose check byte is wrong (used all the same)
};

class ReaderContext {
 public:
  virtual ~ReaderContext() = default;

  // The worker met a section mark and waits for the first picture of the next output file.
  virtual bool sectionPending() const = 0;
  // Appends audio samples to the temporary WAV file at its current position.
  virtual void appendAudio(const uint8_t* samples, size_t count) = 0;
  // A picture failed its check after the stream started (badFrames + 1).
  virtual void countBadFrame() = 0;
  // For trace lines: pictures in the current output file, and the audio reference position
  // of the audio timing.
  virtual uint32_t picturesInFile() const = 0;
  virtual uint32_t audioReferencePosition() const = 0;
  // Sets the temporary WAV file's sample rate (7500 or 15500 samples per second).
  virtual void setWavSampleRate(uint32_t samplesPerSecond) = 0;
  // An intra frame ended a bad-picture period: the audio timing's countdown A becomes 0.
  virtual void clearSyncCountdown() = 0;
  // An intra end marker was found: the time stamp takes the header's seconds, minutes,
  // hours and three further bytes, and its 1/25-second counter becomes 0.
  virtual void restartStamp(const PictureHeader& header) = 0;
  // Every block once, in order, as the reader classified and checked it (a block read again
  // after a frame end is not told twice). For summaries; the conversion needs none of it.
  virtual void blockRead(const BlockFacts& /*facts*/) {}
};

}  // namespace ostrel
