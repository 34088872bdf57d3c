// POSIX file calls of WorkFile: open(2) with O_CREAT | O_EXCL | O_NOFOLLOW, positioned
// reads and writes, fsync(2) of the file and of its folder after a rename, and flock(2) as
// the mark of a live run (the lock goes with the last descriptor, so a dead run holds none).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../work_file_os.h"
#include "media/positioned_io.h"

namespace ostrel::workfileos {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file

int fdOf(std::intptr_t handle) {
  return static_cast<int>(handle);
}

off_t offsetAt(std::int64_t position, std::size_t done) {
  return static_cast<off_t>(position + static_cast<std::int64_t>(done));
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Opens a regular file for the lock test without following a link; -1 for anything else.
int openRegularNoFollow(const std::string& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool processAlive(std::uint64_t process) {
  const auto pid = static_cast<pid_t>(process);
  if (pid <= 0 || static_cast<std::uint64_t>(pid) != process) {
    return false;
  }
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool lockFree(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

std::uint64_t processNumber() {
  return static_cast<std::uint64_t>(::getpid());
}

int createExclusive(const std::string& path, std::intptr_t& handle) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                        kNewFileMode);
  if (fd < 0) {
    return errno;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return error;
  }
  handle = fd;
  return 0;
}

int reopen(const std::string& path, std::intptr_t& handle) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return EBUSY;
  }
  handle = fd;
  return 0;
}

int writeAt(std::intptr_t handle, std::int64_t position, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  const int error = transferWhole(size, done, [&](std::size_t from) {
    return ::pwrite(fdOf(handle), bytes + from, size - from, offsetAt(position, from));
  });
  if (error != 0) {
    return error;
  }
  return done < size ? EIO : 0;  // a write that took nothing
}

int readAt(std::intptr_t handle, std::int64_t position, void* out, std::size_t size,
           std::size_t& got) {
  auto* bytes = static_cast<char*>(out);
  return transferWhole(size, got, [&](std::size_t from) {
    return ::pread(fdOf(handle), bytes + from, size - from, offsetAt(position, from));
  });
}

int sync(std::intptr_t handle) {
  return ::fsync(fdOf(handle)) == 0 ? 0 : errno;
}

int size(std::intptr_t handle, std::int64_t& length) {
  struct stat st {};
  if (::fstat(fdOf(handle), &st) != 0) {
    return errno;
  }
  length = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int truncate(std::intptr_t handle, std::int64_t length) {
  return ::ftruncate(fdOf(handle), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int close(std::intptr_t handle) {
  return ::close(fdOf(handle)) == 0 ? 0 : errno;
}

int rename(std::intptr_t /*handle*/, const std::string& from, const std::string& to, bool& closed) {
  closed = false;
  // rename(2) replaces a link at `to` itself, never the file it points to.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return errno;
  }
  // The new name is only durable once the folder is on disk as well.
  const int folder = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return 0;
}

void remove(const std::string& path) {
  ::unlink(path.c_str());
}

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

bool heldByLiveRun(const std::string& path) {
  struct stat st {};
  const int fd = openRegularNoFollow(path, st);
  if (fd < 0) {
    return false;
  }
  const bool held = !lockFree(fd);
  ::close(fd);
  return held;
}

bool removeAbandoned(const std::string& path, std::uint64_t process,
                     const std::optional<FileIdentity>& keep) {
  // A file of a live process may be so new that its owner has not locked it yet.
  if (processAlive(process)) {
    return false;
  }
  struct stat st {};
  const int fd = openRegularNoFollow(path, st);
  if (fd < 0) {
    return false;
  }
  const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev),
                              static_cast<std::uint64_t>(st.st_ino)};
  bool removed = false;
  if (!(keep && *keep == identity) && lockFree(fd)) {
    // Removed only while the name still leads to the file that was found unheld.
    if (identityOf(path) == identity) {
      removed = ::unlink(path.c_str()) == 0;
    }
  }
  ::close(fd);
  return removed;
}

std::optional<FileIdentity> identityOf(const std::string& path, bool followLink) {
  struct stat st {};
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string errorText(int error) {
  return std::strerror(error);
}

}  // namespace ostrel::workfileos
