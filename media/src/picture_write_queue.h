// Hands the pictures of one output file to a writer thread, so that the next picture is read
// and decoded while the previous one is compressed and written.
//
// The queue holds a few pictures in slots that are made once and reused; a picture is copied
// into a free slot and written, in the order given, by the writer thread through the write
// function. The first failure of a write stops the writer: the pictures still queued are
// dropped, and the failure is answered by the next call from the producer. One thread
// produces; it may touch whatever the write function uses only after `drain` (or `stop`)
// returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/avi_output.h"
#include "media/bitmap24.h"

namespace ostrel {

class PictureWriteQueue {
 public:
  // Writes picture number `index`; kAviOk or the failure.
  using WriteFunction = std::function<AviResult(const Bitmap24& picture, std::uint32_t index)>;

  // Pictures waiting or being written at most: enough to keep both threads busy when one
  // picture takes longer than usual, few enough that memory stays a few pictures' worth.
  static constexpr std::size_t kDefaultDepth = 3;

  explicit PictureWriteQueue(WriteFunction write, std::size_t depth = kDefaultDepth);
  // Stops the writer; pictures not yet written are dropped.
  ~PictureWriteQueue();
  PictureWriteQueue(const PictureWriteQueue&) = delete;
  PictureWriteQueue& operator=(const PictureWriteQueue&) = delete;

  // Copies `picture` into a free slot (waiting for one) and queues it as number `index`. When
  // the writer has failed, nothing is queued and its failure is the answer. AVIERR_MEMORY
  // when the slot's storage cannot be made.
  AviResult push(const Bitmap24& picture, std::uint32_t index);
  // Waits until every queued picture is written; kAviOk, or the writer's failure.
  AviResult drain();
  // Ends the writer thread without writing what is still queued. Later pushes answer
  // AVIERR_ERROR unless the writer had failed.
  void stop();

  // Pictures the write function has written successfully.
  std::uint32_t written() const;

 private:
  struct Slot {
    Bitmap24 picture;
    std::uint32_t index = 0;
  };

  void writerLoop();
  void startWriter();

  WriteFunction write_;
  std::vector<Slot> slots_;
  std::thread writer_;

  mutable std::mutex mutex_;
  std::condition_variable workReady_;    // the writer waits for a picture or the stop
  std::condition_variable slotChanged_;  // the producer waits for a free slot or the end
  std::size_t first_ = 0;                // the slot written next
  std::size_t queued_ = 0;               // slots taken, the one being written included
  std::uint32_t written_ = 0;
  AviResult failure_ = kAviOk;
  bool stopping_ = false;
};

}  // namespace ostrel
