#include "packet_spool.h"

#include <array>
#include <cstring>

namespace ostrel {
namespace {

// Record header: stream, key flag, two reserved bytes, size u32, pts, dts, duration i64,
// little-endian.
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kStreamAt = 0;
constexpr std::size_t kKeyAt = 1;
constexpr std::size_t kSizeAt = 4;
constexpr std::size_t kPtsAt = 8;
constexpr std::size_t kDtsAt = 16;
constexpr std::size_t kDurationAt = 24;
using Header = std::array<std::uint8_t, kHeaderSize>;

void putLe(Header& h, std::size_t at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    h[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint64_t getLe(const Header& h, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= static_cast<std::uint64_t>(h[at + i]) << (8 * i);
  }
  return value;
}

}  // namespace

bool PacketSpool::create(const std::string& folder, std::string_view label) {
  file_ = WorkFile::create(folder, label, error_);
  return file_ != nullptr;
}

bool PacketSpool::append(const SpoolRecord& record, std::span<const std::uint8_t> data) {
  if (!file_ || data.size() != record.size) {
    return false;
  }
  Header h{};
  h[kStreamAt] = static_cast<std::uint8_t>(record.stream);
  h[kKeyAt] = record.keyFrame ? 1 : 0;
  putLe(h, kSizeAt, record.size, 4);
  putLe(h, kPtsAt, static_cast<std::uint64_t>(record.pts), 8);
  putLe(h, kDtsAt, static_cast<std::uint64_t>(record.dts), 8);
  putLe(h, kDurationAt, static_cast<std::uint64_t>(record.duration), 8);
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
  while (std::fread(h.data(), 1, h.size(), file_.get()) == h.size()) {
    record.stream = static_cast<SpoolStream>(h[kStreamAt]);
    record.keyFrame = h[kKeyAt] != 0;
    record.size = static_cast<std::uint32_t>(getLe(h, kSizeAt, 4));
    record.pts = static_cast<std::int64_t>(getLe(h, kPtsAt, 8));
    record.dts = static_cast<std::int64_t>(getLe(h, kDtsAt, 8));
    record.duration = static_cast<std::int64_t>(getLe(h, kDurationAt, 8));
    if (record.stream != stream_) {
      if (std::fseek(file_.get(), static_cast<long>(record.size), SEEK_CUR) != 0) {
        return false;
      }
      continue;
    }
    data.resize(record.size);
    return std::fread(data.data(), 1, data.size(), file_.get()) == data.size();
  }
  return false;
}

}  // namespace ostrel
