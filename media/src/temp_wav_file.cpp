#include "media/temp_wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

namespace ostrel {
namespace {

// Header fields are 32-bit; the file never grows beyond kWavMaximumEnd, so this only keeps
// a negative value from wrapping.
uint32_t clampToField(int64_t value) {
  if (value < 0) {
    return 0;
  }
  constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value > kMax ? kMax : value);
}

}  // namespace

TempWavFile::TempWavFile(std::string place)
    : folder_(folderPartOf(place)),
      label_(place.substr(folder_.size())),
      header_(WavHeader::creationValues()) {}

TempWavFile::~TempWavFile() {
  remove();
}

bool TempWavFile::create() {
  header_ = WavHeader::creationValues();
  return openNew();
}

bool TempWavFile::reopen() {
  return openNew();
}

bool TempWavFile::openNew() {
  remove();
  error_ = 0;
  soundCut_ = false;
  // A file that cannot be made means a job (or an output file) without sound, not a
  // failed write: its error number is not kept.
  int createError = 0;
  file_ = WorkFile::create(folder_, label_, createError);
  // The header is written on completion; samples start right after its place.
  if (!file_ || !file_->seek(kWavSamplesStart)) {
    file_.reset();
    return false;
  }
  writable_ = true;
  return true;
}

void TempWavFile::close() {
  if (writable_ && !file_->flush() && error_ == 0) {
    error_ = file_->error();
  }
  writable_ = false;
}

void TempWavFile::closeWithoutHeader() {
  close();
}

bool TempWavFile::complete(const std::function<void(WavHeader&)>& correctShortFile) {
  if (!isOpen()) {
    return false;
  }
  const int64_t end = position();
  header_.riffSize = clampToField(end - kWavRiffSizeBias);
  header_.dataSize = clampToField(end - kWavDataSizeBias);
  if (end < kWavRateCheckEnd && correctShortFile) {
    correctShortFile(header_);
  }
  header_.bytesPerSecond = header_.samplesPerSecond;

  const auto image = header_.serialise();
  const bool written = file_->seek(0) && file_->write(image.data(), image.size()) && file_->flush();
  close();
  if (!written && error_ == 0) {
    error_ = file_->error() != 0 ? file_->error() : EIO;
  }
  if (end < kWavMinimumKeptEnd || error_ != 0) {
    file_.reset();
    return false;
  }
  return true;
}

void TempWavFile::remove() {
  writable_ = false;
  file_.reset();
}

int64_t TempWavFile::position() const {
  return isOpen() ? file_->position() : -1;
}

bool TempWavFile::seek(int64_t offset) {
  return isOpen() && offset >= 0 && file_->seek(offset);
}

size_t TempWavFile::read(uint8_t* out, size_t count) {
  if (!isOpen() || count == 0) {
    return 0;
  }
  return file_->read(out, count);
}

bool TempWavFile::write(const uint8_t* samples, size_t count) {
  if (!isOpen()) {
    return false;
  }
  const int64_t room = std::max<int64_t>(kWavMaximumEnd - file_->position(), 0);
  const size_t taken = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(count)));
  if (taken < count) {
    soundCut_ = true;
  }
  if (taken > 0 && !file_->write(samples, taken)) {
    if (error_ == 0) {
      error_ = file_->error();
    }
    return false;
  }
  return taken == count;
}

}  // namespace ostrel
