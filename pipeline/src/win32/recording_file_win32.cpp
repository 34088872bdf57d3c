// The recording file on Windows: positioned reads at 64-bit offsets, so recordings beyond
// 4 GiB are read whole.
#include <windows.h>

#include <algorithm>
#include <limits>
#include <string>

#include "pipeline/recording_source.h"

namespace ostrel {
namespace {

// Owns the handle: the destructor closes it, and copying is deleted so it is closed once.
class RecordingFile final : public RecordingSource {
 public:
  RecordingFile(HANDLE file, uint64_t length) : file_(file), length_(length) {}
  ~RecordingFile() override { CloseHandle(file_); }
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  uint64_t length() const override { return length_; }
  bool readableAhead() const override { return true; }

  // Each read carries its own offset in the OVERLAPPED, split into 32-bit halves: offset
  // 0x100000200 gives OffsetHigh 1 and Offset 0x200. A request above the DWORD limit is cut to
  // that limit, so callers must go by the returned count. End of file gives 0, any other failure
  // -1.
  int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted =
        static_cast<DWORD>(std::min<size_t>(size, std::numeric_limits<DWORD>::max()));
    DWORD got = 0;
    if (!ReadFile(file_, buffer, wanted, &got, &at)) {
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int64_t>(got);
  }

 private:
  HANDLE file_;
  uint64_t length_;
};

}  // namespace

namespace {

// Opens `path` for reading and takes its length; only disk files are taken (a pipe or a
// console never ends). INVALID_HANDLE_VALUE with the reason otherwise.
HANDLE openReadableInput(const std::string& path, uint64_t& length, std::string& whyNot) {
  // Other processes may still read or write the file while it is open here.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    whyNot =
        error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
            ? "No such file or directory"
            : (error == ERROR_ACCESS_DENIED ? "Permission denied or a folder" : "cannot be opened");
    return INVALID_HANDLE_VALUE;
  }
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    whyNot = "not a disk file: only regular files and block devices can be read";
  } else if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    whyNot = "its length cannot be taken";
  } else {
    length = static_cast<uint64_t>(size.QuadPart);
    return file;
  }
  // On either failure the handle is closed so none leaks, and whyNot holds the reason.
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::unique_ptr<RecordingSource> openRecordingFile(const std::string& path, std::string* whyNot) {
  uint64_t length = 0;
  std::string reason;
  HANDLE file = openReadableInput(path, length, reason);
  if (file == INVALID_HANDLE_VALUE) {
    // whyNot may be null, and then the reason is dropped.
    if (whyNot != nullptr) {
      *whyNot = reason;
    }
    return nullptr;
  }
  return std::make_unique<RecordingFile>(file, length);
}

// Runs the same checks and closes any handle it got; the result is empty when the file could be
// opened, since reason is set only on failure.
std::string unreadableInputReason(const std::string& path) {
  uint64_t length = 0;
  std::string reason;
  HANDLE file = openReadableInput(path, length, reason);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
  }
  return reason;
}

}  // namespace ostrel
