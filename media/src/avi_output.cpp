#include "media/avi_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "avi_backend.h"
#include "file_offset.h"
#include "media/integrity_mark.h"
#include "media/little_endian.h"
#include "media/owned_file.h"
#include "media/work_file.h"
#include "picture_write_queue.h"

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

// The mark is 512 bytes after the container's end. Readers that walk the top-level chunks of
// a RIFF file would take its first 8 bytes for a chunk header with a random size and call
// the file truncated, so the mark is announced by the header of a top-level "JUNK" chunk
// that it then fills exactly; every reader skips such a chunk.
constexpr std::array<char, 4> kRiffTag{'R', 'I', 'F', 'F'};
constexpr std::array<char, 4> kJunkTag{'J', 'U', 'N', 'K'};
constexpr std::size_t kChunkHeaderSize = 8;

// The header of the chunk that the mark fills.
std::array<std::uint8_t, kChunkHeaderSize> markChunkHeader() {
  std::array<std::uint8_t, kChunkHeaderSize> header{};
  std::memcpy(header.data(), kJunkTag.data(), kJunkTag.size());
  for (std::size_t i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<std::uint8_t>(kMarkBlockSize >> (8 * i));
  }
  return header;
}

// Words for a failure that has no system error behind it.
const char* resultText(AviResult code) {
  switch (code) {
    case AVIERR_USERABORT:
      return "abandoned by the user";
    case AVIERR_MEMORY:
      return "out of memory";
    case AVIERR_NOCOMPRESSOR:
      return "the compressor is not available";
    case AVIERR_CANTCOMPRESS:
      return "the compressor refused a picture";
    case AVIERR_UNSUPPORTED:
      return "a format the writer cannot store";
    case AVIERR_BADSIZE:
      return "a picture of another size";
    case AVIERR_FILEREAD:
      return "the temporary sound file could not be read";
    default:
      return "the file could not be written";
  }
}

}  // namespace

AviOutput::AviOutput(std::string path, std::int32_t framePeriodMs, std::unique_ptr<WorkFile> file,
                     std::unique_ptr<AviBackend> backend)
    : path_(std::move(path)),
      file_(std::move(file)),
      backend_(std::move(backend)),
      framePeriodMs_(framePeriodMs),
      uncaughtAtOpen_(std::uncaught_exceptions()) {}

AviOutput::~AviOutput() {
  if (done_) {
    return;
  }
  if (std::uncaught_exceptions() > uncaughtAtOpen_) {
    discard();  // the run that wrote it ends in an exception: the file is incomplete
    return;
  }
  try {
    close();
  } catch (...) {
    discard();
  }
}

void AviOutput::discard() {
  if (done_) {
    return;
  }
  done_ = true;
  stopPictures();
  // The backend goes first: it may still refer to the output file.
  backend_.reset();
  file_->discard();
}

std::unique_ptr<AviOutput> AviOutput::open(const std::string& path, std::int32_t framePeriodMs,
                                           const WaveFormat* waveFormat, OutputFailure* failure) {
  OutputFailure unused;
  OutputFailure& why = failure != nullptr ? *failure : unused;
  why = OutputFailure{path, "the picture period is not positive"};
  if (framePeriodMs <= 0) {
    return nullptr;
  }
  const std::string folder = folderPartOf(path);
  const std::string finalName = path.substr(folder.size());
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
    why.reason = "a folder has this name";
    return nullptr;
  }
  int error = 0;
  std::unique_ptr<WorkFile> file = WorkFile::create(folder, finalName, error);
  if (!file) {
    why.reason = errorText(error);
    return nullptr;
  }
  // Checked once this run's own temporary file exists, so of two runs that start at the
  // same moment at least one sees the other.
  if (const std::optional<std::uint64_t> other = liveWriterOf(folder, finalName)) {
    why.reason = "another run (process " + std::to_string(*other) + ") is writing this file";
    return nullptr;
  }
  std::unique_ptr<AviBackend> backend = openAviBackend(*file, folder, finalName, error);
  if (!backend) {
    why.reason = errorText(error);
    return nullptr;
  }
  std::unique_ptr<AviOutput> avi(
      new (std::nothrow) AviOutput(path, framePeriodMs, std::move(file), std::move(backend)));
  if (!avi) {
    why.reason = errorText(ENOMEM);
    return nullptr;
  }
  if (waveFormat != nullptr) {
    avi->waveFormat_ = *waveFormat;
  }
  return avi;
}

AviResult AviOutput::fail(AviResult code) {
  failed_ = true;
  // A cancelled compressor choice writes nothing: the file stays complete (and empty).
  incomplete_ = incomplete_ || code != AVIERR_USERABORT;
  return code;
}

OutputFailure AviOutput::failure(AviResult code) const {
  int error = file_ ? file_->error() : 0;
  if (error == 0 && backend_) {
    error = backend_->systemError();
  }
  return OutputFailure{path_, error != 0 ? errorText(error) : std::string(resultText(code))};
}

AviResult AviOutput::commonChecks(const Bitmap24* picture) const {
  if (picture == nullptr || !acceptsPicture(*picture)) {
    return AVIERR_BADPARAM;
  }
  if (failed_ || done_) {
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
  videoWidth_ = picture.width;
  videoRows_ = picture.rows();
  return kAviOk;
}

AviResult AviOutput::chooseVideoCompression(const Bitmap24* picture, CompressOptions* options,
                                            bool showDialog, CompressorChooser* chooser) {
  if (const AviResult r = commonChecks(picture); r != kAviOk) {
    return r;
  }
  if (hasCompression_) {
    return AVIERR_COMPRESSOR;
  }
  if (const AviResult r = ensureVideoStream(*picture); r != kAviOk) {
    return r;
  }
  CompressOptions zeroOptions{};
  CompressOptions& chosen = options != nullptr ? *options : zeroOptions;
  if (showDialog && chooser != nullptr && !chooser->choose(chosen, *picture)) {
    return fail(AVIERR_USERABORT);
  }
  if (const AviResult r = backend_->setCompression(chosen); r != kAviOk) {
    return fail(r);
  }
  hasCompression_ = true;
  return kAviOk;
}

AviResult AviOutput::writeFrame(const Bitmap24* picture) {
  if (const AviResult r = commonChecks(picture); r != kAviOk) {
    return r;
  }
  if (const AviResult r = ensureVideoStream(*picture); r != kAviOk) {
    return r;
  }
  if (!hasCompression_) {
    CompressOptions uncompressed{};
    uncompressed.handler = kHandlerUncompressed;
    if (const AviResult r = backend_->setCompression(uncompressed); r != kAviOk) {
      return fail(r);
    }
    hasCompression_ = true;
  }
  // Checked here rather than by the backend, so that the caller learns it at once.
  if (picture->width != videoWidth_ || picture->rows() != videoRows_) {
    return fail(AVIERR_BADSIZE);
  }
  if (!pictures_) {
    AviBackend& backend = *backend_;
    pictures_ = std::make_unique<PictureWriteQueue>(
        [&backend](const Bitmap24& queued, std::uint32_t index) {
          return backend.writeVideoFrame(queued, index);
        });
  }
  if (const AviResult r = pictures_->push(*picture, frameCount_); r != kAviOk) {
    frameCount_ = pictures_->written();
    return fail(r);
  }
  ++frameCount_;
  return kAviOk;
}

AviResult AviOutput::flushPictures() {
  if (failed_ || done_) {
    return AVIERR_ERROR;
  }
  return settlePictures();
}

AviResult AviOutput::settlePictures() {
  if (!pictures_) {
    return kAviOk;
  }
  if (const AviResult r = pictures_->drain(); r != kAviOk) {
    frameCount_ = pictures_->written();
    return fail(r);
  }
  return kAviOk;
}

void AviOutput::stopPictures() {
  if (pictures_) {
    pictures_->stop();
  }
}

AviResult AviOutput::addWave(const WaveSource& source) {
  if (failed_ || done_) {
    return AVIERR_ERROR;
  }
  // The sound goes through the backend as the pictures do: they must be out of its way.
  if (const AviResult r = settlePictures(); r != kAviOk) {
    return r;
  }
  if (const auto* image = std::get_if<WaveImage>(&source)) {
    return addWaveImage(image->bytes, image->bytes != nullptr ? image->size : 0);
  }
  return addWaveFile(std::get<WaveFilePath>(source).path);
}

AviResult AviOutput::addWaveFile(const std::string& path) {
  OwnedFile file = openFile(path.c_str(), "rb");
  if (!file) {
    return fail(AVIERR_FILEOPEN);
  }
  return addWaveStream(file.get());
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
    if (abandon_ != nullptr && abandon_->load(std::memory_order_relaxed)) {
      return fail(AVIERR_USERABORT);
    }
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
  dataBytes = loadLittleEndian<std::uint32_t>(image + kWavDataSizeOffset);
  if (bytesAfterHeader < dataBytes) {
    return fail(AVIERR_FILEREAD);
  }
  WaveFormat format;
  format.formatTag = loadLittleEndian<std::uint16_t>(image + kWavFormatTagOffset);
  format.channels = loadLittleEndian<std::uint16_t>(image + kWavChannelsOffset);
  format.samplesPerSecond = loadLittleEndian<std::uint32_t>(image + kWavSampleRateOffset);
  format.averageBytesPerSecond = loadLittleEndian<std::uint32_t>(image + kWavByteRateOffset);
  format.blockAlign = loadLittleEndian<std::uint16_t>(image + kWavBlockAlignOffset);
  format.bitsPerSample = loadLittleEndian<std::uint16_t>(image + kWavBitsOffset);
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

AviResult AviOutput::sealAndName() {
  std::array<char, 4> tag{};
  const std::int64_t end = file_->size();
  if (end < 0 || !file_->seek(0)) {
    return AVIERR_FILEWRITE;
  }
  const bool riff = end >= static_cast<std::int64_t>(tag.size()) &&
                    file_->read(tag.data(), tag.size()) == tag.size() && tag == kRiffTag;
  if (!file_->seek(end)) {
    return AVIERR_FILEWRITE;
  }
  if (riff) {
    const auto header = markChunkHeader();
    if (!file_->write(header.data(), header.size())) {
      return AVIERR_FILEWRITE;
    }
  }
  if (!file_->flush()) {
    return AVIERR_FILEWRITE;
  }
  const std::optional<Ripemd160Digest> digest =
      hashFilePrefixRipemd160(file_->path(), static_cast<std::uint64_t>(file_->size()));
  if (!digest) {
    return AVIERR_FILEREAD;
  }
  // The mark records the name the file is known by once finished.
  const MarkBlock mark = programMarkBlock(*digest, path_);
  if (!file_->write(mark.data(), mark.size()) || !file_->commit(path_)) {
    return AVIERR_FILEWRITE;
  }
  return kAviOk;
}

AviResult AviOutput::close(OutputFailure* failure) {
  if (done_) {
    return AVIERR_ERROR;
  }
  done_ = true;
  // A picture that failed on the writer thread ends the file with the code its writeFrame
  // would have answered; the container is not finished then.
  AviResult result = incomplete_ ? kAviOk : settlePictures();
  stopPictures();
  if (result == kAviOk) {
    result = backend_->finish(abandon_);
  }
  if (result == kAviOk && incomplete_) {
    result = AVIERR_ERROR;
  }
  if (result == kAviOk && abandon_ != nullptr && abandon_->load()) {
    result = AVIERR_USERABORT;
  }
  if (result == kAviOk) {
    result = sealAndName();
  }
  if (result != kAviOk && failure != nullptr) {
    *failure = this->failure(result);
  }
  // The backend goes first: it may still refer to the output file.
  backend_.reset();
  if (result != kAviOk) {
    file_->discard();
  }
  return result;
}

}  // namespace ostrel
