// Reading ahead on a thread of its own; see read_ahead.h.
#include "pipeline/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "pipeline/recording_format.h"

namespace ostrel {

ReadAhead::~ReadAhead() {
  {
    std::unique_lock lock(mutex_);
    dropAhead(lock);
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
  runStart_ = 0;
  for (std::vector<uint8_t>& buffer : buffers_) {
    buffer.resize(windowSize);
  }
}

void ReadAhead::detach() {
  std::unique_lock lock(mutex_);
  dropAhead(lock);
  source_ = nullptr;
  length_ = 0;
}

void ReadAhead::dropAhead(std::unique_lock<std::mutex>& lock) {
  finished_.wait(lock, [this] { return !reading_; });
  for (AheadWindow& window : ahead_) {
    window = AheadWindow{};
  }
  aheadCount_ = 0;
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
    if (aheadCount_ > 0 && ahead_[0].offset == offset) {
      if (!ahead_[0].done) {
        awaitWindowBriefly(lock);
      }
      finished_.wait(lock, [this] { return ahead_[0].done; });
      AheadWindow window = std::move(ahead_[0]);
      std::move(ahead_.begin() + 1, ahead_.begin() + static_cast<std::ptrdiff_t>(aheadCount_),
                ahead_.begin());
      --aheadCount_;
      ahead_[aheadCount_] = AheadWindow{};
      if (window.failure) {
        dropAhead(lock);
        std::rethrow_exception(window.failure);
      }
      current_ = window.buffer;
      got = window.length;
      taken = true;
    } else if (!(follows && readByCaller(offset))) {
      // Not the next window of the walk: the windows read ahead are of no use, and a new
      // run of windows begins here.
      dropAhead(lock);
      runStart_ = offset;
    }
  }
  if (!taken) {
    got = fill(offset, buffers_[current_].data());
  }
  followingOffset_ = offset + got;
  if (readable_ && follows && got == buffers_[current_].size() && followingOffset_ < length_) {
    std::unique_lock lock(mutex_);
    readAheadFrom(followingOffset_);
  }
  return {buffers_[current_].data(), got};
}

void ReadAhead::awaitWindowBriefly(std::unique_lock<std::mutex>& lock) {
  // The thread finishes windows in order, so the first one it finishes from now on is the
  // one asked for; the caller's wait looks again under the lock either way.
  const uint64_t seen = windowsFinished_.load(std::memory_order_relaxed);
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kPollLimit;
  for (unsigned polls = 1; windowsFinished_.load(std::memory_order_acquire) == seen; ++polls) {
    std::this_thread::yield();
    if (polls % 16 == 0 && std::chrono::steady_clock::now() >= until) {
      break;
    }
  }
  lock.lock();
}

bool ReadAhead::readByCaller(uint64_t offset) const {
  const uint64_t windowSize = buffers_[0].size();
  return windowSize != 0 && offset >= runStart_ && (offset - runStart_) % windowSize == 0 &&
         (offset - runStart_) / windowSize % kCallerShare == 0;
}

uint64_t ReadAhead::threadWindowFrom(uint64_t offset) const {
  return readByCaller(offset) ? offset + buffers_[0].size() : offset;
}

int ReadAhead::freeBuffer() const {
  for (int buffer = 0; buffer < kBuffers; ++buffer) {
    bool held = buffer == current_;
    for (size_t k = 0; k < aheadCount_; ++k) {
      held = held || ahead_[k].buffer == buffer;
    }
    if (!held) {
      return buffer;
    }
  }
  return -1;  // not reached: there is one buffer more than the caller's and those ahead
}

void ReadAhead::readAheadFrom(uint64_t offset) {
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
  // The windows already given go on from the first of the thread's windows from `offset`,
  // a whole window apart but for the caller's own between them; the last of them may still
  // turn out short, and is then dropped when the caller asks for another.
  const uint64_t first = threadWindowFrom(offset);
  if (aheadCount_ > 0 && ahead_[0].offset != first) {
    return;
  }
  const uint64_t windowSize = buffers_[0].size();
  uint64_t next =
      aheadCount_ > 0 ? threadWindowFrom(ahead_[aheadCount_ - 1].offset + windowSize) : first;
  bool given = false;
  for (; aheadCount_ < kMaxAhead && next < length_; next = threadWindowFrom(next + windowSize)) {
    AheadWindow& window = ahead_[aheadCount_];
    window = AheadWindow{};
    window.offset = next;
    window.buffer = freeBuffer();
    ++aheadCount_;
    given = true;
  }
  if (given) {
    wake_.notify_one();
  }
}

void ReadAhead::runThread() {
  std::unique_lock lock(mutex_);
  for (;;) {
    size_t index = 0;
    wake_.wait(lock, [this, &index] {
      for (index = 0; index < aheadCount_ && ahead_[index].started; ++index) {
      }
      return index < aheadCount_ || stopping_;
    });
    if (stopping_) {
      return;
    }
    // The caller may take earlier windows meanwhile, which moves this one to a lower index;
    // its buffer names it.
    ahead_[index].started = true;
    const uint64_t offset = ahead_[index].offset;
    const int buffer = ahead_[index].buffer;
    reading_ = true;
    lock.unlock();
    size_t got = 0;
    std::exception_ptr failure;
    try {
      got = fill(offset, buffers_[buffer].data());
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    for (size_t k = 0; k < aheadCount_; ++k) {
      if (ahead_[k].buffer == buffer) {
        ahead_[k].length = got;
        ahead_[k].failure = failure;
        ahead_[k].done = true;
      }
    }
    reading_ = false;
    windowsFinished_.fetch_add(1, std::memory_order_release);
    finished_.notify_all();
  }
}

}  // namespace ostrel
