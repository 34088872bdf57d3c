// The recording file on POSIX: pread at 64-bit offsets, so recordings beyond 4 GiB are read
// whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

std::unique_ptr<RecordingSource> openRecordingFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // A regular file knows its size; a device (the recorder's medium itself) is measured.
  uint64_t length = static_cast<uint64_t>(info.st_size);
  if (!S_ISREG(info.st_mode)) {
    const off_t end = ::lseek(fd, 0, SEEK_END);
    length = end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  return std::make_unique<RecordingFile>(fd, length);
}

}  // namespace ostrel
