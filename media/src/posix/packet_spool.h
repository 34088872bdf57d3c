// The spool file that holds encoded packets until the container is written.
//
// The container's header lists every stream, and the audio of an output file arrives only
// when the file ends, so the compressed pictures (and then the audio) wait in a spool file
// beside the result. Records are read back per stream, so video and audio can be merged in
// time order. The spool is a temporary file of the run (see WorkFile): created exclusively
// under a name of its own and removed when its owner is destroyed, on every path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/owned_file.h"
#include "media/work_file.h"

namespace ostrel {

enum class SpoolStream : std::uint8_t { kVideo = 0, kAudio = 1 };

// One packet's description; times are in the stream's own time base.
struct SpoolRecord {
  SpoolStream stream = SpoolStream::kVideo;
  bool keyFrame = false;
  std::int64_t pts = 0;
  std::int64_t dts = 0;
  std::int64_t duration = 0;
  std::uint32_t size = 0;
};

class PacketSpool {
 public:
  PacketSpool() = default;
  PacketSpool(const PacketSpool&) = delete;
  PacketSpool& operator=(const PacketSpool&) = delete;

  // Creates the spool file in `folder` (ending in the separator) under a temporary name for
  // `label`; false (with error() set) when it cannot be created.
  bool create(const std::string& folder, std::string_view label);
  // Appends one record; false when the write fails.
  bool append(const SpoolRecord& record, std::span<const std::uint8_t> data);
  // Makes every appended record visible to readers.
  bool flush();
  // Closes and deletes the spool file (nothing happens when it was never created).
  void discard() {
    if (file_) {
      error_ = file_->error();
      file_.reset();
    }
  }

  std::string path() const { return file_ ? file_->path() : std::string(); }
  // The error number of the first failure (0: none), also once the spool is gone.
  int error() const { return file_ ? file_->error() : error_; }

 private:
  std::unique_ptr<WorkFile> file_;
  int error_ = 0;
};

// Reads back the records of one stream in the order they were appended.
class SpoolReader {
 public:
  SpoolReader(const std::string& path, SpoolStream stream);
  // The next record of the stream and its bytes; false at the end, on a read error and at a
  // record cut short (a spool whose last write failed).
  bool next(SpoolRecord& record, std::vector<std::uint8_t>& data);

 private:
  OwnedFile file_;
  SpoolStream stream_;
};

}  // namespace ostrel
