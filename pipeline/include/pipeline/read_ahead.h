// The recording reader's read-ahead: the recording in windows of whole blocks. While the
// reader works through one window, the window after it is read on a thread of its own, so
// the system's copy of the file into memory overlaps the reader's walk instead of adding to
// it. Two buffers serve the whole run; nothing is allocated per window.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "pipeline/recording_source.h"

namespace ostrel {

class ReadAhead {
 public:
  ReadAhead() = default;
  // Waits for a window being read and ends the thread.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Reads `source` (of `length` bytes; null: nothing) in windows of `windowSize` bytes. The
  // next window is read early, on the thread, only when the source allows it
  // (RecordingSource::readableAhead). Waits for any window still being read first.
  void attach(RecordingSource* source, uint64_t length, size_t windowSize);
  // Waits for a window being read and forgets the source; call before the source goes.
  void detach();

  // The window that begins at `offset`: the bytes read there, at most the window size and
  // fewer at the end of the source, after a short read that ends it, or where a read
  // failed (a failed first read is tried again for one block alone). The bytes stay valid
  // until the next call. A window that begins where the previous one ended has the one
  // after it read ahead. An exception thrown by the source reaches the caller of the
  // window it was reading.
  std::span<const uint8_t> windowAt(uint64_t offset);

 private:
  // Fills `buffer` with the window at `offset`, as windowAt describes.
  size_t fill(uint64_t offset, uint8_t* buffer) const;
  // Gives the thread the window at `offset` to read into the spare buffer.
  void readAheadAt(uint64_t offset);
  // Waits until the thread holds no window; the lock stays taken.
  void waitIdle(std::unique_lock<std::mutex>& lock);
  void runThread();

  RecordingSource* source_ = nullptr;
  uint64_t length_ = 0;
  bool readable_ = false;            // the source may be read ahead
  uint64_t followingOffset_ = 0;     // where the window after the last one begins
  std::vector<uint8_t> buffers_[2];  // the caller's window and the one read ahead
  int current_ = 0;                  // index of the caller's window

  std::mutex mutex_;
  std::condition_variable wake_;      // the thread has work or must end
  std::condition_variable finished_;  // the thread has finished its window
  bool reading_ = false;              // the thread is reading the spare window
  bool ready_ = false;                // the spare window holds aheadOffset_'s bytes
  bool stopping_ = false;
  uint64_t aheadOffset_ = 0;
  size_t aheadLength_ = 0;
  std::exception_ptr aheadFailure_;
  std::thread thread_;
  bool threadFailed_ = false;  // no thread could be made: every window is read when asked
};

}  // namespace ostrel
