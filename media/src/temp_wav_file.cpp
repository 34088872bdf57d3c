#include "media/temp_wav_file.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "file_offset.h"

namespace ostrel {
namespace {

// Header fields are 32-bit; audio beyond 4 GiB (77 hours at 15500 per second) saturates
// instead of wrapping round to a small size.
uint32_t clampToField(int64_t value) {
  if (value < 0) {
    return 0;
  }
  constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value > kMax ? kMax : value);
}

}  // namespace

void TempWavFile::FileCloser::operator()(std::FILE* f) const {
  std::fclose(f);
}

TempWavFile::TempWavFile(std::string path)
    : path_(std::move(path)), header_(WavHeader::creationValues()) {}

TempWavFile::~TempWavFile() {
  remove();
}

bool TempWavFile::create() {
  header_ = WavHeader::creationValues();
  return openTruncated();
}

bool TempWavFile::reopen() {
  return openTruncated();
}

bool TempWavFile::openTruncated() {
  close();
  handle_.reset(std::fopen(path_.c_str(), "w+b"));
  if (!handle_) {
    return false;
  }
  // The header is written on completion; samples start right after its place.
  if (!fileoffset::seek(handle_.get(), kWavSamplesStart, SEEK_SET)) {
    close();
    return false;
  }
  return true;
}

void TempWavFile::close() {
  handle_.reset();
  lastAccess_ = LastAccess::None;
}

void TempWavFile::closeWithoutHeader() {
  close();
}

bool TempWavFile::complete(const std::function<void(WavHeader&)>& correctShortFile) {
  if (!isOpen()) {
    return false;
  }
  const int64_t end = position();
  if (end < 0) {
    close();
    return false;
  }
  header_.riffSize = clampToField(end - kWavRiffSizeBias);
  header_.dataSize = clampToField(end - kWavDataSizeBias);
  if (end < kWavRateCheckEnd && correctShortFile) {
    correctShortFile(header_);
  }
  header_.bytesPerSecond = header_.samplesPerSecond;

  const auto image = header_.serialise();
  switchAccess(LastAccess::Write);
  const bool written = fileoffset::seek(handle_.get(), 0, SEEK_SET) &&
                       std::fwrite(image.data(), 1, image.size(), handle_.get()) == image.size();
  const bool flushed = std::fflush(handle_.get()) == 0;
  close();
  if (end < kWavMinimumKeptEnd || !written || !flushed) {
    std::remove(path_.c_str());
    return false;
  }
  return true;
}

void TempWavFile::remove() {
  close();
  std::remove(path_.c_str());  // a file that does not exist is no error here
}

int64_t TempWavFile::position() const {
  if (!isOpen()) {
    return -1;
  }
  return fileoffset::tell(handle_.get());
}

bool TempWavFile::seek(int64_t offset) {
  if (!isOpen() || offset < 0) {
    return false;
  }
  // A seek is itself the repositioning that a change between reading and writing needs.
  lastAccess_ = LastAccess::None;
  return fileoffset::seek(handle_.get(), offset, SEEK_SET);
}

void TempWavFile::switchAccess(LastAccess next) {
  if (lastAccess_ != LastAccess::None && lastAccess_ != next) {
    fileoffset::seek(handle_.get(), 0, SEEK_CUR);
  }
  lastAccess_ = next;
}

size_t TempWavFile::read(uint8_t* out, size_t count) {
  if (!isOpen() || count == 0) {
    return 0;
  }
  switchAccess(LastAccess::Read);
  return std::fread(out, 1, count, handle_.get());
}

bool TempWavFile::write(const uint8_t* samples, size_t count) {
  if (!isOpen()) {
    return false;
  }
  if (count == 0) {
    return true;
  }
  switchAccess(LastAccess::Write);
  return std::fwrite(samples, 1, count, handle_.get()) == count;
}

}  // namespace ostrel
