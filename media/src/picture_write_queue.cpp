#include "picture_write_queue.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace ostrel {
namespace {

// Copies `from` into `to` as a bottom-up picture without row padding (on Windows a DIB
// section of the picture's size), keeping the displayed rows. The storage is made on the
// first copy and reused while the size holds. False when it cannot be made.
bool copyPicture(const Bitmap24& from, Bitmap24& to) {
  const auto rows = static_cast<std::int32_t>(from.rows());
  fitPicturePixels(to.pixels, from.width, rows);
  to.width = from.width;
  to.height = rows;
  to.stride = from.rowBytes();
  if (to.pixels.size() < to.stride * from.rows()) {
    return false;
  }
  if (from.isBottomUp() && from.stride == to.stride) {
    std::memcpy(to.pixels.data(), from.pixels.data(), to.stride * from.rows());
    return true;
  }
  for (std::size_t y = 0; y < from.rows(); ++y) {
    std::memcpy(to.displayRow(y), from.displayRow(y), to.stride);
  }
  return true;
}

}  // namespace

PictureWriteQueue::PictureWriteQueue(WriteFunction write, std::size_t depth)
    : write_(std::move(write)), slots_(depth > 0 ? depth : 1) {}

PictureWriteQueue::~PictureWriteQueue() {
  stop();
}

void PictureWriteQueue::startWriter() {
  if (!writer_.joinable()) {
    writer_ = std::thread([this] { writerLoop(); });
  }
}

AviResult PictureWriteQueue::push(const Bitmap24& picture, std::uint32_t index) {
  std::size_t free = 0;
  {
    std::unique_lock lock(mutex_);
    slotChanged_.wait(
        lock, [this] { return queued_ < slots_.size() || failure_ != kAviOk || stopping_; });
    if (failure_ != kAviOk) {
      return failure_;
    }
    if (stopping_) {
      return AVIERR_ERROR;
    }
    free = (first_ + queued_) % slots_.size();
  }
  // The free slot is the producer's alone until it is queued.
  Slot& slot = slots_[free];
  if (!copyPicture(picture, slot.picture)) {
    return AVIERR_MEMORY;
  }
  slot.index = index;
  {
    std::lock_guard lock(mutex_);
    ++queued_;
  }
  workReady_.notify_one();
  try {
    startWriter();
  } catch (const std::exception&) {
    // No thread to be had: the picture is written here, as the writer would have.
    std::lock_guard lock(mutex_);
    --queued_;
    const AviResult r = write_(slot.picture, slot.index);
    if (r != kAviOk) {
      failure_ = r;
      return r;
    }
    ++written_;
  }
  return kAviOk;
}

AviResult PictureWriteQueue::drain() {
  std::unique_lock lock(mutex_);
  slotChanged_.wait(lock, [this] { return queued_ == 0; });
  return failure_;
}

void PictureWriteQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_one();
  slotChanged_.notify_all();
  if (writer_.joinable()) {
    writer_.join();
  }
  std::lock_guard lock(mutex_);
  queued_ = 0;
}

std::uint32_t PictureWriteQueue::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void PictureWriteQueue::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (stopping_) {
      return;
    }
    const Slot& slot = slots_[first_];
    lock.unlock();
    AviResult r = kAviOk;
    try {
      r = write_(slot.picture, slot.index);
    } catch (const std::bad_alloc&) {
      r = AVIERR_MEMORY;
    } catch (...) {
      r = AVIERR_ERROR;
    }
    lock.lock();
    if (r == kAviOk) {
      ++written_;
      first_ = (first_ + 1) % slots_.size();
      --queued_;
    } else {
      // Nothing after a failed picture is written: the file cannot be complete.
      failure_ = r;
      queued_ = 0;
    }
    slotChanged_.notify_all();
  }
}

}  // namespace ostrel
