// Windows file calls of WorkFile: CreateFileA with CREATE_NEW (fails on any existing name,
// a link included), positioned reads and writes, FlushFileBuffers, MoveFileExA. A live
// run's temporary file is open without delete sharing, so it cannot be removed while that
// run holds it: the clean-up simply fails to delete it.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "../work_file_os.h"

namespace ostrel::workfileos {
namespace {

// The intptr_t carries the HANDLE that createExclusive or reopen stored, cast back for each call.
HANDLE handleOf(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The C library's error numbers for the Windows errors a user can act on.
int errnoOf(DWORD error) {
  // Every code not listed collapses into EIO, so errorText gives only generic wording for it.
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    default:
      return EIO;
  }
}

int lastErrno() {
  return errnoOf(GetLastError());
}

// Splits a 64-bit offset into its two halves, e.g. 0x100000010 gives Offset 0x10 and OffsetHigh 1;
// passing it to ReadFile or WriteFile on this synchronous handle makes the call use that offset
// instead of the file pointer.
OVERLAPPED at(std::int64_t position) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return o;
}

// One call moves at most 1 GiB because the byte counts are DWORDs, so a 3 GiB write is split into
// three calls.
constexpr DWORD kPiece = DWORD{1} << 30;

}  // namespace

std::uint64_t processNumber() {
  return GetCurrentProcessId();
}

// An existing name gives ERROR_FILE_EXISTS, which errnoOf turns into EEXIST so that
// WorkFile::create can try another serial; no FILE_SHARE_DELETE is granted, which is what
// heldByLiveRun detects.
int createExclusive(const std::string& path, std::intptr_t& handle) {
  // Read and write sharing lets the AVIFile interface open the file by its name.
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return lastErrno();
  }
  handle = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

// The same sharing as createExclusive, so deletion stays refused while the file is reopened;
// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target.
int reopen(const std::string& path, std::intptr_t& handle) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return lastErrno();
  }
  handle = reinterpret_cast<std::intptr_t>(h);
  return 0;
}

int writeAt(std::intptr_t handle, std::int64_t position, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  // Each round writes at the next offset and advances by the count actually written.
  while (done < size) {
    OVERLAPPED o = at(position + static_cast<std::int64_t>(done));
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, kPiece));
    DWORD wrote = 0;
    if (!WriteFile(handleOf(handle), bytes + done, want, &wrote, &o) || wrote == 0) {
      return lastErrno();
    }
    done += wrote;
  }
  return 0;
}

int readAt(std::intptr_t handle, std::int64_t position, void* out, std::size_t size,
           std::size_t& got) {
  auto* bytes = static_cast<char*>(out);
  got = 0;
  while (got < size) {
    OVERLAPPED o = at(position + static_cast<std::int64_t>(got));
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, kPiece));
    DWORD read = 0;
    if (!ReadFile(handleOf(handle), bytes + got, want, &read, &o)) {
      // Reaching the end counts as success: got holds the bytes read before it, so a short count,
      // not an error, tells the caller the file ended.
      return GetLastError() == ERROR_HANDLE_EOF ? 0 : lastErrno();
    }
    if (read == 0) {
      break;
    }
    got += read;
  }
  return 0;
}

int sync(std::intptr_t handle) {
  return FlushFileBuffers(handleOf(handle)) ? 0 : lastErrno();
}

int size(std::intptr_t handle, std::int64_t& length) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(handleOf(handle), &value)) {
    return lastErrno();
  }
  length = value.QuadPart;
  return 0;
}

// SetEndOfFile cuts or extends the file at the file pointer, so the pointer is moved there first;
// writeAt and readAt pass their own offsets and are not disturbed by it.
int truncate(std::intptr_t handle, std::int64_t length) {
  LARGE_INTEGER to{};
  to.QuadPart = length;
  if (!SetFilePointerEx(handleOf(handle), to, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(handle))) {
    return lastErrno();
  }
  return 0;
}

int close(std::intptr_t handle) {
  return CloseHandle(handleOf(handle)) ? 0 : lastErrno();
}

// closed is set before CloseHandle, so the caller never closes the handle a second time, even when
// closing or moving fails; MOVEFILE_WRITE_THROUGH makes the call return only after the move is on
// disk.
int rename(std::intptr_t handle, const std::string& from, const std::string& to, bool& closed) {
  // An open file cannot be renamed here: it is closed first.
  closed = true;
  if (!CloseHandle(handleOf(handle))) {
    return lastErrno();
  }
  if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastErrno();
  }
  return 0;
}

void remove(const std::string& path) {
  DeleteFileA(path.c_str());
}

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data{};
  // The pattern needs folder to end in the separator; an unreadable or missing folder gives an
  // empty list, and the "." and ".." entries it returns fail parseTemporaryFileName.
  const HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    names.emplace_back(data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

bool heldByLiveRun(const std::string& path) {
  // Asking for DELETE access fails with a sharing violation while any handle without delete
  // sharing, such as createExclusive's, is open; any other failure, a missing file included,
  // counts as not held.
  const HANDLE h = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  CloseHandle(h);
  return false;
}

bool removeAbandoned(const std::string& path, std::uint64_t /*process*/,
                     const std::optional<FileIdentity>& keep) {
  // A live run's file is open without delete sharing from its creation on: deleting it
  // fails, so the process number need not be asked.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // Folders, reparse points and the kept file, compared by volume and index, are never removed; a
  // live run's file survives because DeleteFileA fails on it.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      (keep && identityOf(path) == keep)) {
    return false;
  }
  return DeleteFileA(path.c_str()) != 0;
}

std::optional<FileIdentity> identityOf(const std::string& path, bool followLink) {
  // FILE_FLAG_BACKUP_SEMANTICS lets directories open too; access 0 with all sharing reads only
  // attributes and does not clash with a live run's handle.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) {
    return std::nullopt;
  }
  // The identity is the volume serial plus the file index joined from its two 32-bit halves.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::string errorText(int error) {
  return std::strerror(error);
}

}  // namespace ostrel::workfileos
