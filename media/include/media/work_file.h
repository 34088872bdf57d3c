// Files the program makes beside its results: each one is created exclusively under a
// temporary name that no other run can hold, every write, flush and close is checked, and
// an output gets its final name only when it is complete. A file that is not given its
// final name is removed when its owner goes, on every path.
//
// Temporary names look like ".ostrel-<pid>-<serial>.<label>" in the folder of the result:
// the label says what the file becomes (an output's final file name, the spool of one, the
// WAV file) and keeps its extension, the process number tells a live run's files from a
// dead run's, and the serial keeps the files of one process apart. While a run lives it holds a
// lock on each of its temporary files; a temporary file that nobody holds is debris of a dead run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The checked operations of a WorkFile, which a fault plan may fail.
enum class FileOp { Write, Flush, Close, Rename };

// Test seam: asked before every checked operation of every WorkFile in the process. A
// non-zero answer is an error number (errno) the operation fails with instead of running.
class FileFaultPlan {
 public:
  virtual ~FileFaultPlan() = default;
  virtual int before(FileOp op) = 0;
};

// Installs `plan` for the whole process; null removes it. Meant for tests.
void setFileFaultPlan(FileFaultPlan* plan);

// Where a file lies: device and file number (POSIX st_dev/st_ino, Windows volume serial and
// file index). Two paths with the same identity are the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path`; of a link there itself unless `followLink`. None when
// missing.
std::optional<FileIdentity> fileIdentityOf(const std::string& path, bool followLink = false);

// The folder part of a path, ending in its separator ("/" or "\\"); empty when there is
// none (the working folder).
std::string folderPartOf(const std::string& path);

// Text of an error number, as the system words it.
std::string errorText(int error);

// The parts of a temporary name made by this program.
struct TemporaryName {
  std::string label;
  std::uint64_t process = 0;
  std::uint64_t serial = 0;
};

// The temporary file name (no folder) for `label`, process and serial.
std::string temporaryFileName(std::string_view label, std::uint64_t process, std::uint64_t serial);
// Reads a file name (no folder) as one of our temporary names; none for any other name.
std::optional<TemporaryName> parseTemporaryFileName(std::string_view fileName);

// Removes the debris of dead runs from `folder` (ending in the separator): temporary files
// of ours that are regular files (never a link or a folder), that no live run holds, and
// that are not `keep` (the source). Returns the names removed.
std::vector<std::string> clearDeadRunDebris(const std::string& folder,
                                            const std::optional<FileIdentity>& keep);

// The number of a live process (other than this one) that is writing an output under the
// final file name `label` in `folder`; none when no other live run holds such a file.
std::optional<std::uint64_t> liveWriterOf(const std::string& folder, std::string_view label);

class WorkFile {
 public:
  // Creates a new empty file in `folder` (ending in the separator) under a fresh temporary
  // name for `label`. Never opens an existing file or follows a link. Null on failure, with
  // the error number in `error`.
  static std::unique_ptr<WorkFile> create(const std::string& folder, std::string_view label,
                                          int& error);
  // Closes the file; removes it unless it received its final name.
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  const std::string& path() const { return path_; }
  // The error number of the first failure; 0 while every operation succeeded. Once set,
  // every further write fails.
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }

  // Writes at the current position (buffered) and moves past the bytes.
  bool write(const void* data, std::size_t size);
  // Moves the position; the buffered bytes are written out first.
  bool seek(std::int64_t position);
  std::int64_t position() const { return position_; }
  // The file's length, the buffered bytes included; -1 on failure.
  std::int64_t size();
  // Reads up to `size` bytes at the current position; returns how many came.
  std::size_t read(void* out, std::size_t size);
  // Cuts or extends the file to `length` bytes; the position stays.
  bool truncate(std::int64_t length);
  // Writes the buffered bytes out.
  bool flush();
  // Writes the buffered bytes out and forces the file's contents to the disk.
  bool sync();
  // Gives the complete file the name `finalPath` (in the same folder), replacing a file
  // there but never following a link at that name, and closes it. On failure the file is
  // removed. The caller has checked that `finalPath` is not a file it must keep.
  bool commit(const std::string& finalPath);
  // Closes and removes the file now.
  void discard();
  // Writes the buffered bytes out and closes the handle, keeping the file, so that a
  // library that insists on opening the file by its name can write it. The next operation
  // opens it again. While suspended, the file does not count as a live run's.
  bool suspend();

 private:
  WorkFile(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  bool fail(int error);
  // Opens a suspended file again; true when the handle is usable.
  bool usable();
  bool writeOut();
  bool closeHandle();

  std::string path_;
  std::intptr_t handle_;
  bool open_ = true;
  bool suspended_ = false;
  bool committed_ = false;
  bool removed_ = false;
  int error_ = 0;
  std::int64_t position_ = 0;
  std::int64_t bufferStart_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace ostrel
