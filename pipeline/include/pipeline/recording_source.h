// Random access to the recording file. The reader asks for large pieces; the platform file
// and the tests' scripted sources implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class RecordingSource {
 public:
  virtual ~RecordingSource() = default;
  // Length in bytes, taken when the source was opened.
  virtual uint64_t length() const = 0;
  // Reads up to `size` bytes at `offset`. Returns the count read (fewer at the end of the
  // file, 0 beyond it) or -1 on a read error.
  virtual int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) = 0;
  // Whether the reader may read ahead: call readAt early, before it needs the bytes, and
  // from a thread of its own, at the same time as from the reader's thread (at other
  // offsets). True for a plain file, whose reads do nothing but deliver its bytes; false for
  // a source whose reads act on the run.
  virtual bool readableAhead() const { return false; }
};

// Opens a recording file for reading; nullptr when it cannot be opened, with the reason in
// `whyNot` when given. Only sources that end are taken: regular files and block devices
// (a recorder's card read raw). A FIFO, folder, character device or socket is refused at
// once, without waiting for a writer or reading anything.
std::unique_ptr<RecordingSource> openRecordingFile(const std::string& path,
                                                   std::string* whyNot = nullptr);

// The same test for any input file the programs read (recordings, AVI files to verify):
// empty when `path` can be opened for reading and is a regular file or a block device,
// else the reason ("No such file or directory", "a FIFO: only regular files and block
// devices can be read", ...).
std::string unreadableInputReason(const std::string& path);

}  // namespace ostrel
