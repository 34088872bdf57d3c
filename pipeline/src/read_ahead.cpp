// Reading ahead on a thread of its own; see read_ahead.h.
#include "pipeline/read_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "pipeline/recording_format.h"

namespace ostrel {

ReadAhead::~ReadAhead() {
  {
    std::unique_lock lock(mutex_);
    waitIdle(lock);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void ReadAhead::attach(RecordingSource* source, uint64_t length, size_t windowSize) {
  detach();
  source_ = source;
  length_ = source != nullptr ? length : 0;
  readable_ = source != nullptr && source->readableAhead();
  followingOffset_ = 0;  // a walk from the start reads ahead from its first window on
  for (std::vector<uint8_t>& buffer : buffers_) {
    buffer.resize(windowSize);
  }
}

void ReadAhead::detach() {
  std::unique_lock lock(mutex_);
  waitIdle(lock);
  ready_ = false;
  aheadFailure_ = nullptr;
  source_ = nullptr;
  length_ = 0;
}

void ReadAhead::waitIdle(std::unique_lock<std::mutex>& lock) {
  finished_.wait(lock, [this] { return !reading_; });
}

size_t ReadAhead::fill(uint64_t offset, uint8_t* buffer) const {
  size_t want = static_cast<size_t>(std::min<uint64_t>(buffers_[0].size(), length_ - offset));
  size_t got = 0;
  while (got < want) {
    const int64_t n = source_->readAt(offset + got, buffer + got, want - got);
    if (n < 0) {
      if (got == 0 && want > kBlockSize) {
        // A failed large read may still leave this block readable on its own; the
        // block-by-block walk would have read it.
        want = kBlockSize;
        continue;
      }
      break;
    }
    if (n == 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  return got;
}

std::span<const uint8_t> ReadAhead::windowAt(uint64_t offset) {
  if (source_ == nullptr || offset >= length_) {
    return {};
  }
  const bool follows = offset == followingOffset_;
  size_t got = 0;
  bool taken = false;
  {
    std::unique_lock lock(mutex_);
    waitIdle(lock);
    if (ready_ && aheadOffset_ == offset) {
      ready_ = false;
      if (aheadFailure_) {
        std::rethrow_exception(std::exchange(aheadFailure_, nullptr));
      }
      current_ = 1 - current_;
      got = aheadLength_;
      taken = true;
    }
    ready_ = false;
    aheadFailure_ = nullptr;
  }
  if (!taken) {
    got = fill(offset, buffers_[current_].data());
  }
  followingOffset_ = offset + got;
  if (readable_ && follows && got == buffers_[current_].size() && followingOffset_ < length_) {
    readAheadAt(followingOffset_);
  }
  return {buffers_[current_].data(), got};
}

void ReadAhead::readAheadAt(uint64_t offset) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    if (threadFailed_) {
      return;
    }
    try {
      thread_ = std::thread([this] { runThread(); });
    } catch (const std::system_error&) {
      threadFailed_ = true;
      return;
    }
  }
  aheadOffset_ = offset;
  reading_ = true;
  lock.unlock();
  wake_.notify_one();
}

void ReadAhead::runThread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return reading_ || stopping_; });
    if (stopping_) {
      return;
    }
    const uint64_t offset = aheadOffset_;
    uint8_t* buffer = buffers_[1 - current_].data();
    lock.unlock();
    size_t got = 0;
    std::exception_ptr failure;
    try {
      got = fill(offset, buffer);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    aheadLength_ = got;
    aheadFailure_ = failure;
    ready_ = true;
    reading_ = false;
    finished_.notify_all();
  }
}

}  // namespace ostrel
