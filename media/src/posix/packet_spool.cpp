/*
 * Writes encoded packets into a spool work file and reads them back one stream at a time. Each
 * record is a 32-byte little-endian header followed by the packet bytes. PacketSpool creates the
 * file through WorkFile, then appends and flushes records. SpoolReader opens the same path on its
 * own and walks every record in order, passing over those of other streams.
 */
#include "packet_spool.h"

#include <array>
#include <cstring>

#include "media/little_endian.h"

namespace ostrel {
namespace {

// Record header: stream, key flag, two reserved bytes, size u32, pts, dts, duration i64,
// little-endian.
constexpr std::size_t kHeaderSize = 32;
// Bytes 2 and 3 are reserved. For example, a 1000-byte video key packet starts 00 01 00 00 E8 03
// 00 00.
constexpr std::size_t kStreamAt = 0;
constexpr std::size_t kKeyAt = 1;
constexpr std::size_t kSizeAt = 4;
constexpr std::size_t kPtsAt = 8;
constexpr std::size_t kDtsAt = 16;
constexpr std::size_t kDurationAt = 24;
using Header = std::array<std::uint8_t, kHeaderSize>;

}  // namespace

bool PacketSpool::create(const std::string& folder, std::string_view label) {
  file_ = WorkFile::create(folder, label, error_);
  return file_ != nullptr;
}

bool PacketSpool::append(const SpoolRecord& record, std::span<const std::uint8_t> data) {
  // The reader finds the next record from the header's size, so a size that disagrees with the
  // bytes is refused.
  if (!file_ || data.size() != record.size) {
    return false;
  }
  Header h{};
  h[kStreamAt] = static_cast<std::uint8_t>(record.stream);
  h[kKeyAt] = record.keyFrame ? 1 : 0;
  storeLittleEndian(h.data() + kSizeAt, record.size);
  // Signed times are stored as their two's-complement bits and cast back on reading, so negative
  // times survive.
  storeLittleEndian(h.data() + kPtsAt, static_cast<std::uint64_t>(record.pts));
  storeLittleEndian(h.data() + kDtsAt, static_cast<std::uint64_t>(record.dts));
  storeLittleEndian(h.data() + kDurationAt, static_cast<std::uint64_t>(record.duration));
  return file_->write(h.data(), h.size()) && file_->write(data.data(), data.size());
}

bool PacketSpool::flush() {
  return file_ && file_->flush();
}

SpoolReader::SpoolReader(const std::string& path, SpoolStream stream)
    : file_(std::fopen(path.c_str(), "rb")), stream_(stream) {}

bool SpoolReader::next(SpoolRecord& record, std::vector<std::uint8_t>& data) {
  if (!file_) {
    return false;
  }
  Header h{};
  // A short header read ends the walk, both at the clean end and at a truncated tail.
  while (std::fread(h.data(), 1, h.size(), file_.get()) == h.size()) {
    record.stream = static_cast<SpoolStream>(h[kStreamAt]);
    record.keyFrame = h[kKeyAt] != 0;
    record.size = loadLittleEndian<std::uint32_t>(h.data() + kSizeAt);
    record.pts = static_cast<std::int64_t>(loadLittleEndian<std::uint64_t>(h.data() + kPtsAt));
    record.dts = static_cast<std::int64_t>(loadLittleEndian<std::uint64_t>(h.data() + kDtsAt));
    record.duration =
        static_cast<std::int64_t>(loadLittleEndian<std::uint64_t>(h.data() + kDurationAt));
    if (record.stream != stream_) {
      if (std::fseek(file_.get(), static_cast<long>(record.size), SEEK_CUR) != 0) {
        return false;
      }
      continue;
    }
    // A short read here means the record was cut short.
    data.resize(record.size);
    return std::fread(data.data(), 1, data.size(), file_.get()) == data.size();
  }
  return false;
}

}  // namespace ostrel
