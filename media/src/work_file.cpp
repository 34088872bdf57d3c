/*
 * Writes a result through a uniquely named temporary file in the destination folder, giving it its
 * final name only on commit and removing it otherwise, in discard or the destructor. Bytes collect
 * in a 64 KiB buffer written at bufferStart_, and seek, size, read and truncate write it out first
 * so the file holds every byte. The first error sticks in error_ and makes later writes and
 * flushes fail. suspend closes the handle and the next call reopens the file by its path. Names
 * carry the process number and a serial, which clearDeadRunDebris and liveWriterOf parse to find
 * other runs' files; an installed fault plan can inject errors before writes, flushes, closes and
 * renames.
 */
#include "media/work_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "work_file_os.h"

namespace ostrel {
namespace {

constexpr std::string_view kTemporaryPrefix = ".ostrel-";
// Bytes collected before they go to the file in one write.
constexpr std::size_t kWriteBufferSize = std::size_t{64} << 10;
// Fresh names tried when a name of this process is still taken (debris of an earlier
// process with the same number).
constexpr int kNameAttempts = 64;

// Both are atomic so setFileFaultPlan and create may run on different threads; the shared serial
// keeps names of one process distinct.
std::atomic<FileFaultPlan*> faultPlan{nullptr};
std::atomic<std::uint64_t> nextSerial{0};

// Zero, or the error the installed fault plan wants for this operation.
int plannedFault(FileOp op) {
  FileFaultPlan* plan = faultPlan.load();
  return plan != nullptr ? plan->before(op) : 0;
}

// The whole text must be digits: "12" gives 12, while "", "12a", a sign or a value beyond 64 bits
// fail.
bool parseNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty()) {
    return false;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

void setFileFaultPlan(FileFaultPlan* plan) {
  faultPlan.store(plan);
}

std::optional<FileIdentity> fileIdentityOf(const std::string& path, bool followLink) {
  return workfileos::identityOf(path, followLink);
}

// The separator is kept, as listFolder expects: "out/x.avi" gives "out/" and a bare name gives "".
std::string folderPartOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string errorText(int error) {
  return workfileos::errorText(error);
}

// Label "~avi.wav", process 42 and serial 7 give ".ostrel-42-7.~avi.wav".
std::string temporaryFileName(std::string_view label, std::uint64_t process, std::uint64_t serial) {
  return std::string(kTemporaryPrefix) + std::to_string(process) + "-" + std::to_string(serial) +
         "." + std::string(label);
}

std::optional<TemporaryName> parseTemporaryFileName(std::string_view fileName) {
  if (!fileName.starts_with(kTemporaryPrefix)) {
    return std::nullopt;
  }
  const std::string_view rest = fileName.substr(kTemporaryPrefix.size());
  const std::size_t dash = rest.find('-');
  const std::size_t dot = rest.find('.');
  TemporaryName name;
  // The first dash and the first dot split the rest, so the label may hold more dots:
  // "42-7.~avi.wav" gives process 42, serial 7, label "~avi.wav"; an empty label or a dot before
  // the dash is rejected.
  if (dash == std::string_view::npos || dot == std::string_view::npos || dot < dash ||
      dot + 1 == rest.size() || !parseNumber(rest.substr(0, dash), name.process) ||
      !parseNumber(rest.substr(dash + 1, dot - dash - 1), name.serial)) {
    return std::nullopt;
  }
  name.label = std::string(rest.substr(dot + 1));
  return name;
}

std::vector<std::string> clearDeadRunDebris(const std::string& folder,
                                            const std::optional<FileIdentity>& keep) {
  std::vector<std::string> removed;
  for (const std::string& name : workfileos::listFolder(folder)) {
    const std::optional<TemporaryName> parts = parseTemporaryFileName(name);
    // Whether a matching file may go is left to removeAbandoned, which also spares keep.
    if (parts && workfileos::removeAbandoned(folder + name, parts->process, keep)) {
      removed.push_back(name);
    }
  }
  return removed;
}

std::optional<std::uint64_t> liveWriterOf(const std::string& folder, std::string_view label) {
  const std::uint64_t self = workfileos::processNumber();
  // The first other process's file with this label that is still held is reported; this process's
  // own files are skipped.
  for (const std::string& name : workfileos::listFolder(folder)) {
    const std::optional<TemporaryName> parts = parseTemporaryFileName(name);
    if (parts && parts->label == label && parts->process != self &&
        workfileos::heldByLiveRun(folder + name)) {
      return parts->process;
    }
  }
  return std::nullopt;
}

std::unique_ptr<WorkFile> WorkFile::create(const std::string& folder, std::string_view label,
                                           int& error) {
  const std::uint64_t process = workfileos::processNumber();
  // Only EEXIST tries again, with a fresh serial; any other error returns null at once, and 64
  // taken names return null with error left at EEXIST.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string path = folder + temporaryFileName(label, process, nextSerial++);
    std::intptr_t handle = 0;
    error = workfileos::createExclusive(path, handle);
    if (error == 0) {
      return std::unique_ptr<WorkFile>(new WorkFile(path, handle));
    }
    if (error != EEXIST) {
      return nullptr;
    }
  }
  return nullptr;
}

WorkFile::~WorkFile() {
  if (!committed_) {
    discard();
  }
}

// Only the first error is kept; returning false lets callers write return fail(r).
bool WorkFile::fail(int error) {
  if (error_ == 0) {
    error_ = error;
  }
  return false;
}

// Flushing first keeps buffered bytes; the file stays on disk and usable() reopens it.
bool WorkFile::suspend() {
  if (!open_ || !flush()) {
    return false;
  }
  open_ = false;
  suspended_ = true;
  const int r = workfileos::close(handle_);
  return r == 0 || fail(r);
}

bool WorkFile::usable() {
  // Reopening happens once: after a failed reopen both flags are false, so later calls fail
  // without trying again.
  if (suspended_ && !committed_ && !removed_) {
    suspended_ = false;
    if (const int r = workfileos::reopen(path_, handle_); r != 0) {
      return fail(r);
    }
    open_ = true;
  }
  return open_;
}

bool WorkFile::writeOut() {
  if (buffer_.empty()) {
    return true;
  }
  // The buffer is dropped in both branches, so bytes of a failed write are lost, never retried.
  if (const int planned = plannedFault(FileOp::Write); planned != 0) {
    buffer_.clear();
    return fail(planned);
  }
  const int r = workfileos::writeAt(handle_, bufferStart_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return r == 0 || fail(r);
}

bool WorkFile::write(const void* data, std::size_t size) {
  if (!usable() || error_ != 0) {
    return fail(EBADF);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    if (buffer_.empty()) {
      // A new buffer records the position of its first byte; since seek writes the buffer out, it
      // always covers one contiguous range. Writing 100,000 bytes from 0 writes 65,536 at 0 and
      // keeps 34,464 buffered from 65,536.
      bufferStart_ = position_;
      buffer_.reserve(kWriteBufferSize);
    }
    const std::size_t piece = std::min(size, kWriteBufferSize - buffer_.size());
    buffer_.insert(buffer_.end(), bytes, bytes + piece);
    bytes += piece;
    size -= piece;
    position_ += static_cast<std::int64_t>(piece);
    if (buffer_.size() == kWriteBufferSize && !writeOut()) {
      return false;
    }
  }
  return true;
}

bool WorkFile::seek(std::int64_t position) {
  // A position past the end is accepted; a later write extends the file there.
  if (!usable() || position < 0 || !writeOut()) {
    return false;
  }
  position_ = position;
  return true;
}

std::int64_t WorkFile::size() {
  std::int64_t length = -1;
  if (!usable() || !writeOut() || workfileos::size(handle_, length) != 0) {
    return -1;
  }
  return length;
}

std::size_t WorkFile::read(void* out, std::size_t size) {
  std::size_t got = 0;
  // The buffer is written out first, so bytes just written are read back.
  if (!usable() || !writeOut() || workfileos::readAt(handle_, position_, out, size, got) != 0) {
    return 0;
  }
  position_ += static_cast<std::int64_t>(got);
  return got;
}

bool WorkFile::truncate(std::int64_t length) {
  if (!usable() || length < 0 || !writeOut()) {
    return false;
  }
  const int r = workfileos::truncate(handle_, length);
  return r == 0 || fail(r);
}

bool WorkFile::flush() {
  if (!usable() || error_ != 0) {
    return fail(EBADF);
  }
  if (const int planned = plannedFault(FileOp::Flush); planned != 0) {
    buffer_.clear();
    return fail(planned);
  }
  return writeOut();
}

bool WorkFile::sync() {
  if (!flush()) {
    return false;
  }
  const int r = workfileos::sync(handle_);
  return r == 0 || fail(r);
}

bool WorkFile::closeHandle() {
  if (!open_) {
    return true;
  }
  open_ = false;
  // The handle is closed even when a fault is planned, and the planned error takes precedence.
  const int planned = plannedFault(FileOp::Close);
  const int r = workfileos::close(handle_);
  if (planned != 0) {
    return fail(planned);
  }
  return r == 0 || fail(r);
}

bool WorkFile::commit(const std::string& finalPath) {
  if (!sync()) {
    discard();
    return false;
  }
  if (const int planned = plannedFault(FileOp::Rename); planned != 0) {
    fail(planned);
    discard();
    return false;
  }
  // The lock stays on the file until it carries its final name, so no clean-up of another
  // run can take it for debris in between.
  bool closed = false;
  if (const int r = workfileos::rename(handle_, path_, finalPath, closed); r != 0) {
    fail(r);
    discard();
    return false;
  }
  // open_ is cleared so closeHandle does not close the handle a second time.
  if (closed) {
    open_ = false;
  }
  // The identity is taken right after the move, so a failed close removes only the file this run
  // renamed, not one put there since.
  const std::optional<FileIdentity> renamed = workfileos::identityOf(finalPath);
  if (!closeHandle()) {
    // The file may not be complete on disk: it must not stay under its final name.
    if (renamed && workfileos::identityOf(finalPath) == renamed) {
      workfileos::remove(finalPath);
    }
    return false;
  }
  committed_ = true;
  path_ = finalPath;
  return true;
}

void WorkFile::discard() {
  // A second call, or one after commit, does nothing.
  if (committed_ || removed_) {
    return;
  }
  buffer_.clear();
  if (open_) {
    open_ = false;
    workfileos::close(handle_);
  }
  // Removed by its own name only: the name is unique to this run and was created by it.
  workfileos::remove(path_);
  removed_ = true;
}

}  // namespace ostrel
