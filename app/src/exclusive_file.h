#pragma once
// A file opened for reading and writing that no other holder can open at the same time.
// The platform backend (posix/, win32/) supplies the members; the localisation file is
// its only user.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

class ExclusiveFile {
 public:
  ExclusiveFile() = default;
  ~ExclusiveFile() { close(); }
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // Opens an existing, writable regular file; never creates one. Fails when the file is
  // missing, read-only, not a regular file, or held by another holder.
  bool open(const std::string& path);
  void close();
  bool isOpen() const;

  // Length in bytes; false when it cannot be taken.
  bool size(std::uint64_t& length) const;
  // Reads up to `count` bytes at `pos` into `buffer`; `got` is how many came (0 at the end).
  bool readAt(std::uint64_t pos, char* buffer, std::size_t count, std::size_t& got) const;
  // Writes all of `bytes` at `pos`.
  bool writeAt(std::uint64_t pos, const std::string& bytes);
  // Cuts the file to `length` bytes.
  bool truncate(std::uint64_t length);

 private:
  // The platform's handle of the open file (a descriptor, or a HANDLE's value); kClosed
  // when none is open.
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t native_ = kClosed;
};

}  // namespace ostrel
