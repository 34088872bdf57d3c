// Windows backend of ExclusiveFile: CreateFileA with no sharing and OPEN_EXISTING, so a
// second holder, a missing file and a read-only file all fail the open.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <limits>

#include "exclusive_file.h"

namespace ostrel {

namespace {

HANDLE asHandle(std::intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

// Splits a 64-bit offset into the OVERLAPPED halves that ReadFile and WriteFile read their
// position from; 4294967312 (2^32 + 16) gives Offset 16 and OffsetHigh 1.
OVERLAPPED offsetOf(std::uint64_t pos) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(pos >> 32);
  return at;
}

// ReadFile and WriteFile take a DWORD count, so larger requests are split into chunks of at most
// this size.
constexpr std::size_t kMaxTransfer = std::numeric_limits<DWORD>::max();

}  // namespace

bool ExclusiveFile::open(const std::string& path) {
  close();
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return false;
  }
  // Only disk files pass; pipes, character devices and other handle types are closed again and
  // refused.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return false;
  }
  // The handle is kept as an integer; kClosed marks the state with no handle.
  native_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

void ExclusiveFile::close() {
  if (native_ != kClosed) {
    ::CloseHandle(asHandle(native_));
    native_ = kClosed;
  }
}

bool ExclusiveFile::isOpen() const {
  return native_ != kClosed;
}

bool ExclusiveFile::size(std::uint64_t& length) const {
  LARGE_INTEGER size{};
  if (native_ == kClosed || !::GetFileSizeEx(asHandle(native_), &size) || size.QuadPart < 0) {
    return false;
  }
  length = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

// Reads in chunks until count bytes are in or the end of the file is reached. Ending early still
// returns true, so callers compare got with count to see a short read.
bool ExclusiveFile::readAt(std::uint64_t pos, char* buffer, std::size_t count,
                           std::size_t& got) const {
  got = 0;
  if (native_ == kClosed) {
    return false;
  }
  while (got < count) {
    OVERLAPPED at = offsetOf(pos + got);
    const DWORD want = static_cast<DWORD>(std::min(count - got, kMaxTransfer));
    DWORD n = 0;
    if (!::ReadFile(asHandle(native_), buffer + got, want, &n, &at)) {
      // Reading at or past the end reports ERROR_HANDLE_EOF; that is a normal stop, and any other
      // error is a failure.
      return ::GetLastError() == ERROR_HANDLE_EOF;
    }
    // A read of zero bytes without an error also means the end of the file; breaking keeps the
    // loop from spinning.
    if (n == 0) {
      break;
    }
    got += n;
  }
  return true;
}

bool ExclusiveFile::writeAt(std::uint64_t pos, const std::string& bytes) {
  if (native_ == kClosed) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at = offsetOf(pos + done);
    const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, kMaxTransfer));
    DWORD n = 0;
    // A write that moved zero bytes counts as a failure, so the loop always makes progress.
    if (!::WriteFile(asHandle(native_), bytes.data() + done, want, &n, &at) || n == 0) {
      return false;
    }
    done += n;
  }
  return true;
}

// SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved first.
// Lengths above the LONGLONG maximum are refused before the cast. Reads and writes pass explicit
// offsets, so moving the pointer does not affect them.
bool ExclusiveFile::truncate(std::uint64_t length) {
  if (native_ == kClosed ||
      length > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return false;
  }
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(length);
  return ::SetFilePointerEx(asHandle(native_), to, nullptr, FILE_BEGIN) &&
         ::SetEndOfFile(asHandle(native_));
}

}  // namespace ostrel
