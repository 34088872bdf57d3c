// The recording file on POSIX: pread at 64-bit offsets, so recordings beyond 4 GiB are read
// whole. Opening never blocks: the file is opened without waiting (a FIFO would otherwise
// wait for a writer) and the opened descriptor's kind is checked before anything is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pipeline/recording_source.h"

namespace ostrel {
namespace {

class RecordingFile final : public RecordingSource {
 public:
  RecordingFile(int fd, uint64_t length) : fd_(fd), length_(length) {}
  ~RecordingFile() override { ::close(fd_); }
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  uint64_t length() const override { return length_; }
  bool readableAhead() const override { return true; }

  int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (got >= 0) {
        return static_cast<int64_t>(got);
      }
      if (errno != EINTR) {
        return -1;
      }
    }
  }

 private:
  int fd_;
  uint64_t length_;
};

const char* kindName(mode_t mode) {
  if (S_ISDIR(mode)) {
    return "a folder";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

// Opens `path` for reading without blocking and checks the opened descriptor: a regular
// file or a block device, else -1 with the reason. The descriptor is left blocking again.
int openReadableInput(const std::string& path, struct stat& info, std::string& whyNot) {
  const auto refuseKind = [&whyNot](mode_t mode) {
    whyNot = std::string(kindName(mode)) + ": only regular files and block devices can be read";
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    // A socket cannot be opened at all; say what it is rather than "no such device".
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
      refuseKind(info.st_mode);
    } else {
      whyNot = std::strerror(error);
    }
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    whyNot = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    refuseKind(info.st_mode);
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

std::unique_ptr<RecordingSource> openRecordingFile(const std::string& path, std::string* whyNot) {
  struct stat info {};
  std::string reason;
  const int fd = openReadableInput(path, info, reason);
  if (fd < 0) {
    if (whyNot != nullptr) {
      *whyNot = reason;
    }
    return nullptr;
  }
  // A regular file knows its size; a block device (the recorder's medium itself) is
  // measured.
  uint64_t length = static_cast<uint64_t>(info.st_size);
  if (!S_ISREG(info.st_mode)) {
    const off_t end = ::lseek(fd, 0, SEEK_END);
    length = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  return std::make_unique<RecordingFile>(fd, length);
}

std::string unreadableInputReason(const std::string& path) {
  struct stat info {};
  std::string reason;
  const int fd = openReadableInput(path, info, reason);
  if (fd >= 0) {
    ::close(fd);
  }
  return reason;
}

}  // namespace ostrel
