// POSIX backend of ExclusiveFile: open(2) without O_CREAT, then a non-blocking exclusive
// flock(2). flock locks belong to the open file description, so a second open of the same
// file fails even inside the same process, just as a second holder of an unshared file
// would on Windows.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "exclusive_file.h"
#include "media/positioned_io.h"

namespace ostrel {

namespace {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

int descriptorOf(std::intptr_t native) {
  return static_cast<int>(native);
}

bool fitsOffset(std::uint64_t pos) {
  return pos <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}

}  // namespace

bool ExclusiveFile::open(const std::string& path) {
  close();
  // O_NONBLOCK keeps a FIFO from blocking the open; it has no effect on regular files.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  struct stat st {};
  // A file without any write permission counts as read-only even for a user whom the
  // system would let write it (root), as the read-only attribute does on Windows.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & kAnyWriteBit) == 0 ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  native_ = fd;
  return true;
}

void ExclusiveFile::close() {
  if (native_ != kClosed) {
    ::close(descriptorOf(native_));  // closing the descriptor releases the lock
    native_ = kClosed;
  }
}

bool ExclusiveFile::isOpen() const {
  return native_ != kClosed;
}

bool ExclusiveFile::size(std::uint64_t& length) const {
  struct stat st {};
  if (native_ == kClosed || ::fstat(descriptorOf(native_), &st) != 0 || st.st_size < 0) {
    return false;
  }
  length = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool ExclusiveFile::readAt(std::uint64_t pos, char* buffer, std::size_t count,
                           std::size_t& got) const {
  got = 0;
  if (native_ == kClosed || !fitsOffset(pos)) {
    return false;
  }
  const int error = transferWhole(count, got, [&](std::size_t from) {
    return ::pread(descriptorOf(native_), buffer + from, count - from,
                   static_cast<off_t>(pos + from));
  });
  return error == 0;
}

bool ExclusiveFile::writeAt(std::uint64_t pos, const std::string& bytes) {
  if (native_ == kClosed || !fitsOffset(pos) || !fitsOffset(pos + bytes.size())) {
    return false;
  }
  std::size_t done = 0;
  const int error = transferWhole(bytes.size(), done, [&](std::size_t from) {
    return ::pwrite(descriptorOf(native_), bytes.data() + from, bytes.size() - from,
                    static_cast<off_t>(pos + from));
  });
  return error == 0 && done == bytes.size();  // a write that took nothing fails too
}

bool ExclusiveFile::truncate(std::uint64_t length) {
  return native_ != kClosed && fitsOffset(length) &&
         ::ftruncate(descriptorOf(native_), static_cast<off_t>(length)) == 0;
}

}  // namespace ostrel
