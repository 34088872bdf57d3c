#include "media/avi_output.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "avi_backend.h"
#include "file_offset.h"
#include "media/integrity_mark.h"

namespace ostrel {
namespace {

// Fixed offsets of the canonical 44-byte WAV header: the format fields, the data byte count
// and the first sample. No chunk search: the temporary WAV file is always written this way.
constexpr std::size_t kWavFormatTagOffset = 20;
constexpr std::size_t kWavChannelsOffset = 22;
constexpr std::size_t kWavSampleRateOffset = 24;
constexpr std::size_t kWavByteRateOffset = 28;
constexpr std::size_t kWavBlockAlignOffset = 32;
constexpr std::size_t kWavBitsOffset = 34;
constexpr std::size_t kWavDataSizeOffset = 40;
constexpr std::size_t kWavSamplesOffset = 44;
// Bytes of WAV samples read and handed on at a time when the sound comes from a file.
constexpr std::size_t kWaveReadPiece = std::size_t{1} << 20;

constexpr unsigned kBitsPerByte = 8;

std::uint16_t readU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The mark is 512 bytes after the container's end. Readers that walk the top-level chunks of
// a RIFF file would take its first 8 bytes for a chunk header with a random size and call
// the file truncated, so the mark is announced by the header of a top-level "JUNK" chunk
// that it then fills exactly; every reader skips such a chunk.
constexpr std::array<char, 4> kRiffTag{'R', 'I', 'F', 'F'};
constexpr std::array<char, 4> kJunkTag{'J', 'U', 'N', 'K'};
constexpr std::size_t kChunkHeaderSize = 8;

// Appends the chunk header for the mark to a RIFF file; false (nothing written) when the
// file is not a RIFF file or cannot be written.
bool announceMarkChunk(const std::string& path) {
  UniqueFile file(std::fopen(path.c_str(), "r+b"));
  if (!file) {
    return false;
  }
  std::array<char, 4> tag{};
  if (std::fread(tag.data(), 1, tag.size(), file.get()) != tag.size() || tag != kRiffTag ||
      std::fseek(file.get(), 0, SEEK_END) != 0) {
    return false;
  }
  std::array<std::uint8_t, kChunkHeaderSize> header{};
  std::memcpy(header.data(), kJunkTag.data(), kJunkTag.size());
  for (std::size_t i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<std::uint8_t>(kMarkBlockSize >> (8 * i));
  }
  return std::fwrite(header.data(), 1, header.size(), file.get()) == header.size() &&
         std::fflush(file.get()) == 0;
}

// Appends the integrity mark, inside its announced chunk where the file is a RIFF file.
void appendMark(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t before = std::filesystem::file_size(path, ec);
  if (ec) {
    return;
  }
  const bool announced = announceMarkChunk(path);
  if (!appendIntegrityMark(path) && announced) {
    // Without its mark the announced chunk would dangle: cut it off again.
    std::filesystem::resize_file(path, before, ec);
  }
}

}  // namespace

AviOutput::AviOutput(std::string path, std::int32_t framePeriodMs,
                     std::unique_ptr<AviBackend> backend)
    : path_(std::move(path)), backend_(std::move(backend)), framePeriodMs_(framePeriodMs) {}

AviOutput::~AviOutput() = default;

AviOutput* AviOutput::open(const std::string& path, std::int32_t framePeriodMs,
                           const WaveFormat* waveFormat) {
  if (framePeriodMs <= 0) {
    return nullptr;
  }
  std::unique_ptr<AviBackend> backend = openAviBackend(path);
  if (!backend) {
    return nullptr;
  }
  auto* avi = new (std::nothrow) AviOutput(path, framePeriodMs, std::move(backend));
  if (avi == nullptr) {
    return nullptr;
  }
  if (waveFormat != nullptr) {
    avi->waveFormat_ = *waveFormat;
  }
  return avi;
}

AviResult AviOutput::fail(AviResult code) {
  failed_ = true;
  return code;
}

AviResult AviOutput::commonChecks(const Bitmap24* picture) const {
  if (picture == nullptr || !acceptsPicture(*picture)) {
    return AVIERR_BADPARAM;
  }
  if (failed_) {
    return AVIERR_ERROR;
  }
  return kAviOk;
}

AviResult AviOutput::ensureVideoStream(const Bitmap24& picture) {
  if (hasVideoStream_) {
    return kAviOk;
  }
  const AviResult r = backend_->createVideoStream(
      picture.width, static_cast<std::int32_t>(picture.rows()), framePeriodMs_);
  if (r != kAviOk) {
    return fail(r);
  }
  hasVideoStream_ = true;
  return kAviOk;
}

AviResult AviOutput::chooseVideoCompression(AviOutput* avi, const Bitmap24* picture,
                                            CompressOptions* options, bool showDialog,
                                            CompressorChooser* chooser) {
  if (avi == nullptr) {
    return AVIERR_BADHANDLE;
  }
  if (const AviResult r = avi->commonChecks(picture); r != kAviOk) {
    return r;
  }
  if (avi->hasCompression_) {
    return AVIERR_COMPRESSOR;
  }
  if (const AviResult r = avi->ensureVideoStream(*picture); r != kAviOk) {
    return r;
  }
  CompressOptions zeroOptions{};
  CompressOptions& chosen = options != nullptr ? *options : zeroOptions;
  if (showDialog && chooser != nullptr && !chooser->choose(chosen, *picture)) {
    return avi->fail(AVIERR_USERABORT);
  }
  if (const AviResult r = avi->backend_->setCompression(chosen); r != kAviOk) {
    return avi->fail(r);
  }
  avi->hasCompression_ = true;
  return kAviOk;
}

AviResult AviOutput::writeFrame(AviOutput* avi, const Bitmap24* picture) {
  if (avi == nullptr) {
    return AVIERR_BADHANDLE;
  }
  if (const AviResult r = avi->commonChecks(picture); r != kAviOk) {
    return r;
  }
  if (const AviResult r = avi->ensureVideoStream(*picture); r != kAviOk) {
    return r;
  }
  if (!avi->hasCompression_) {
    CompressOptions uncompressed{};
    uncompressed.handler = kHandlerUncompressed;
    if (const AviResult r = avi->backend_->setCompression(uncompressed); r != kAviOk) {
      return avi->fail(r);
    }
    avi->hasCompression_ = true;
  }
  if (const AviResult r = avi->backend_->writeVideoFrame(*picture, avi->frameCount_); r != kAviOk) {
    return avi->fail(r);
  }
  ++avi->frameCount_;
  return kAviOk;
}

AviResult AviOutput::addWaveFile(AviOutput* avi, const void* source, std::uint32_t flags) {
  if (avi == nullptr) {
    return AVIERR_BADHANDLE;
  }
  if (flags != kWaveSourceMemory && flags != kWaveSourceFile) {
    return AVIERR_BADFLAGS;
  }
  if (source == nullptr) {
    return AVIERR_BADPARAM;
  }
  if (avi->failed_) {
    return AVIERR_ERROR;
  }
  if (flags == kWaveSourceMemory) {
    const auto* image = static_cast<const WaveImage*>(source);
    return avi->addWaveImage(image->bytes, image->bytes != nullptr ? image->size : 0);
  }
  UniqueFile file(std::fopen(static_cast<const char*>(source), "rb"));
  if (!file) {
    return avi->fail(AVIERR_FILEOPEN);
  }
  return avi->addWaveStream(file.get());
}

AviResult AviOutput::addWaveStream(std::FILE* file) {
  // The samples go to the backend piece by piece, so memory stays the same however long
  // the sound is.
  std::array<std::uint8_t, kWavSamplesOffset> header{};
  if (!fileoffset::seek(file, 0, SEEK_END)) {
    return fail(AVIERR_FILEREAD);
  }
  const int64_t size = fileoffset::tell(file);
  if (size < static_cast<int64_t>(kWavSamplesOffset) || !fileoffset::seek(file, 0, SEEK_SET) ||
      std::fread(header.data(), 1, header.size(), file) != header.size()) {
    return fail(AVIERR_FILEREAD);
  }
  std::uint32_t dataBytes = 0;
  if (const AviResult r = takeWaveHeader(
          header.data(), static_cast<std::uint64_t>(size) - kWavSamplesOffset, dataBytes);
      r != kAviOk) {
    return r;
  }
  const std::size_t align = std::max<std::size_t>(waveFormat_.blockAlign, 1);
  std::vector<std::uint8_t> piece(kWaveReadPiece / align * align);
  std::uint64_t left = dataBytes;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
    if (std::fread(piece.data(), 1, want, file) != want) {
      return fail(AVIERR_FILEREAD);
    }
    if (const AviResult r = writeWaveSamples(std::span<const std::uint8_t>(piece.data(), want));
        r != kAviOk) {
      return r;
    }
    left -= want;
  }
  return kAviOk;
}

AviResult AviOutput::addWaveImage(const std::uint8_t* image, std::size_t size) {
  if (size < kWavSamplesOffset) {
    return fail(AVIERR_FILEREAD);
  }
  std::uint32_t dataBytes = 0;
  if (const AviResult r = takeWaveHeader(image, size - kWavSamplesOffset, dataBytes); r != kAviOk) {
    return r;
  }
  return writeWaveSamples(std::span<const std::uint8_t>(image + kWavSamplesOffset, dataBytes));
}

AviResult AviOutput::takeWaveHeader(const std::uint8_t* image, std::uint64_t bytesAfterHeader,
                                    std::uint32_t& dataBytes) {
  // The data must hold as many bytes as the header counts (the file may be longer); a
  // shorter image is refused rather than read beyond its end.
  dataBytes = readU32(image + kWavDataSizeOffset);
  if (bytesAfterHeader < dataBytes) {
    return fail(AVIERR_FILEREAD);
  }
  WaveFormat format;
  format.formatTag = readU16(image + kWavFormatTagOffset);
  format.channels = readU16(image + kWavChannelsOffset);
  format.samplesPerSecond = readU32(image + kWavSampleRateOffset);
  format.averageBytesPerSecond = readU32(image + kWavByteRateOffset);
  format.blockAlign = readU16(image + kWavBlockAlignOffset);
  format.bitsPerSample = readU16(image + kWavBitsOffset);
  format.extraSize = 0;

  if (waveFormat_.channels == 0) {
    waveFormat_ = format;
  } else {
    WaveFormat known = waveFormat_;
    known.extraSize = 0;
    if (!(known == format)) {
      return AVIERR_BADFORMAT;
    }
  }
  if (!hasAudioStream_) {
    if (const AviResult r = backend_->createAudioStream(waveFormat_); r != kAviOk) {
      return fail(r);
    }
    hasAudioStream_ = true;
  }
  if (waveFormat_.bitsPerSample == 0) {
    return fail(AVIERR_UNSUPPORTED);
  }
  return kAviOk;
}

AviResult AviOutput::writeWaveSamples(std::span<const std::uint8_t> data) {
  // 64-bit so that large byte counts do not wrap.
  const auto samples = static_cast<std::uint32_t>(static_cast<std::uint64_t>(data.size()) *
                                                  kBitsPerByte / waveFormat_.bitsPerSample);
  if (const AviResult r = backend_->writeAudio(data, audioSampleCount_, samples); r != kAviOk) {
    return fail(r);
  }
  audioSampleCount_ += samples;
  return kAviOk;
}

AviResult AviOutput::close(AviOutput* avi) {
  if (avi == nullptr) {
    return AVIERR_BADHANDLE;
  }
  const std::string path = avi->path_;
  avi->backend_->finish();
  delete avi;
  // The mark's own outcome is not reported: the file is complete without it.
  appendMark(path);
  return kAviOk;
}

}  // namespace ostrel
