// The spool file that holds encoded packets until the container is written.
//
// The container's header lists every stream, and the audio of an output file arrives only
// when the file ends, so the compressed pictures (and then the audio) wait in a spool file
// beside the result. Records are read back per stream, so video and audio can be merged in
// time order. The spool file is removed when its owner is destroyed, on every path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

struct SpoolFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using SpoolFileHandle = std::unique_ptr<std::FILE, SpoolFileCloser>;

class PacketSpool {
 public:
  explicit PacketSpool(std::string path) : path_(std::move(path)) {}
  ~PacketSpool() { discard(); }
  PacketSpool(const PacketSpool&) = delete;
  PacketSpool& operator=(const PacketSpool&) = delete;

  // Creates (or truncates) the spool file; false when it cannot be created.
  bool create();
  // Appends one record; false when the write fails.
  bool append(const SpoolRecord& record, std::span<const std::uint8_t> data);
  // Makes every appended record visible to readers.
  bool flush();
  // Closes and deletes the spool file (nothing happens when it was never created).
  void discard();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  SpoolFileHandle file_;
};

// Reads back the records of one stream in the order they were appended.
class SpoolReader {
 public:
  SpoolReader(const std::string& path, SpoolStream stream);
  // The next record of the stream and its bytes; false at the end, on a read error and at a
  // record cut short (a spool whose last write failed).
  bool next(SpoolRecord& record, std::vector<std::uint8_t>& data);

 private:
  SpoolFileHandle file_;
  SpoolStream stream_;
};

}  // namespace ostrel
