// The recording reader's read-ahead: the recording in windows of whole blocks. In a walk
// from window to window, two windows of every three are read on a thread of its own, ahead
// of the reader, and the third is read by the reader itself when it asks for it: so the
// system's copy of the file into memory runs on two cores at once and overlaps the reader's
// walk, and a third of the windows the reader walks are still in its own core's cache (a
// window another core has just written costs the reader, and the writing core, more to
// read than one it wrote itself). The thread goes on to its next window without waiting for
// the reader to hand one over. Three buffers serve the whole run; nothing is allocated per
// window.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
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

  // Reads `source` (of `length` bytes; null: nothing) in windows of `windowSize` bytes.
  // Windows are read early, on the thread, only when the source allows it
  // (RecordingSource::readableAhead). Waits for any window still being read first.
  void attach(RecordingSource* source, uint64_t length, size_t windowSize);
  // Waits for a window being read and forgets the source; call before the source goes.
  void detach();

  // The window that begins at `offset`: the bytes read there, at most the window size and
  // fewer at the end of the source, after a short read that ends it, or where a read
  // failed (a failed first read is tried again for one block alone). The bytes stay valid
  // until the next call. A window that begins where the previous one ended has the thread's
  // next two windows after it read ahead (counting from where the walk began or last
  // jumped, every third window is the caller's, the others the thread's). An exception thrown by
  // the source reaches the caller of the window it was reading.
  std::span<const uint8_t> windowAt(uint64_t offset);

 private:
  static constexpr int kBuffers = 3;
  static constexpr size_t kMaxAhead = kBuffers - 1;
  // Of the windows of a walk, those whose number from the walk's first window is a multiple
  // of this are read by the caller, the others by the thread.
  static constexpr uint64_t kCallerShare = 3;

  // A window given to the thread, in the order the caller will ask for them.
  struct AheadWindow {
    uint64_t offset = 0;
    int buffer = 0;
    bool started = false;
    bool done = false;
    size_t length = 0;
    std::exception_ptr failure;
  };

  // How long the caller polls for a window the thread is still reading before it sleeps.
  // Read from the page cache, a window takes the thread a few hundred microseconds; going to
  // sleep and being woken costs a system call on either side and an interrupt to the other
  // core, which in a tight walk costs the thread more than the wait itself. Each poll yields,
  // so another thread that wants this core runs first; a window that waits on the disk ends
  // the polling and the caller sleeps.
  static constexpr std::chrono::microseconds kPollLimit{300};

  // Polls (the lock released meanwhile) until the thread finishes a window or kPollLimit
  // has passed; the lock is held on return.
  void awaitWindowBriefly(std::unique_lock<std::mutex>& lock);
  // Whether the window at `offset` is one the caller reads itself in the present walk.
  bool readByCaller(uint64_t offset) const;
  // `offset`, or the window after it when the caller reads that one.
  uint64_t threadWindowFrom(uint64_t offset) const;
  // Fills `buffer` with the window at `offset`, as windowAt describes.
  size_t fill(uint64_t offset, uint8_t* buffer) const;
  // Gives the thread the windows from `offset` on that it does not hold yet, up to
  // kMaxAhead; the lock is held.
  void readAheadFrom(uint64_t offset);
  // A buffer neither the caller's nor held by a window read ahead; the lock is held.
  int freeBuffer() const;
  // Waits until the thread reads nothing and drops the windows read ahead; the lock stays
  // taken.
  void dropAhead(std::unique_lock<std::mutex>& lock);
  void runThread();

  RecordingSource* source_ = nullptr;
  uint64_t length_ = 0;
  bool readable_ = false;         // the source may be read ahead
  uint64_t followingOffset_ = 0;  // where the window after the last one begins
  uint64_t runStart_ = 0;         // where the present walk from window to window began
  std::array<std::vector<uint8_t>, kBuffers> buffers_;  // the caller's window and those ahead
  int current_ = 0;                                     // index of the caller's window

  std::mutex mutex_;
  std::condition_variable wake_;              // the thread has work or must end
  std::condition_variable finished_;          // the thread has finished a window
  std::array<AheadWindow, kMaxAhead> ahead_;  // ahead_[0..aheadCount_) in window order
  size_t aheadCount_ = 0;
  bool reading_ = false;                      // the thread is reading one of them
  std::atomic<uint64_t> windowsFinished_{0};  // windows the thread has finished, for polling
  bool stopping_ = false;
  std::thread thread_;
  bool threadFailed_ = false;  // no thread could be made: every window is read when asked
};

}  // namespace ostrel
