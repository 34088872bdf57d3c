// AVI writer backend on Windows: the AVIFile interface. A compressor other than "DIB " is run
// through a compressed stream made by AVIMakeCompressedStream from the raw video stream.
//
// The audio of an output file is known only when the file ends, and not every AVIFile
// implementation accepts a new stream once pictures were written. So the pictures go into
// a spool file beside the result (a temporary file of the run labelled
// "<result>.spool.avi"), and finish writes the result with
// every stream created up front: the spooled video samples as they are (no second
// compression), then the audio, and removes the spool. Every failure is the
// interface's own AVIERR value. A picture is taken only as a DIB section, whose bits are
// written as they lie.
// The writer's headers come first: vfw.h defines the AVIERR names as macros of the same
// values, which must not reach the writer's own constants.
#include "../avi_backend.h"

#include <windows.h>
// vfw.h needs the types of windows.h.
#include <vfw.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr std::uint16_t kBitsPerPixel = 24;
constexpr DWORD kMillisecondsPerSecond = 1000;
// The pictures' file until the result is written (the ".avi" picks the AVI handler).
constexpr const char* kSpoolSuffix = ".spool.avi";

bool isUncompressed(const FourCc& handler) {
  bool zero = true;
  for (char c : handler) {
    zero = zero && c == 0;
  }
  return zero || std::memcmp(handler.data(), kHandlerUncompressed.data(), handler.size()) == 0;
}

DWORD fourCcValue(const FourCc& code) {
  return mmioFOURCC(code[0], code[1], code[2], code[3]);
}

AviResult resultOf(HRESULT hr) {
  return static_cast<AviResult>(hr);
}

// The rows of a DIB: whole 32-bit words.
std::size_t dibStride(std::int32_t width) {
  return ((static_cast<std::size_t>(width) * kBitsPerPixel + 31) / 32) * 4;
}

// Releases an AVIFile stream or file when it goes out of scope.
struct StreamRelease {
  void operator()(IAVIStream* stream) const { AVIStreamRelease(stream); }
};
struct FileRelease {
  void operator()(IAVIFile* file) const { AVIFileRelease(file); }
};
using StreamPtr = std::unique_ptr<IAVIStream, StreamRelease>;
using FilePtr = std::unique_ptr<IAVIFile, FileRelease>;

// The AVIFile library is started once per backend and stopped with it.
class AviFileLibrary {
 public:
  AviFileLibrary() { AVIFileInit(); }
  ~AviFileLibrary() { AVIFileExit(); }
  AviFileLibrary(const AviFileLibrary&) = delete;
  AviFileLibrary& operator=(const AviFileLibrary&) = delete;
};

// The DIB section behind a picture; false when it has none.
bool describeSection(const Bitmap24& picture, DIBSECTION& section) {
  HGDIOBJ bitmap = picture.pixels.handle();
  return bitmap != nullptr &&
         GetObjectA(bitmap, sizeof(DIBSECTION), &section) == static_cast<int>(sizeof(DIBSECTION));
}

void fixAudioLength(const std::string& path, std::uint32_t samples);

class VfwAviBackend final : public AviBackend {
 public:
  VfwAviBackend(std::string path, std::unique_ptr<WorkFile> spoolFile, FilePtr spool)
      : path_(std::move(path)),
        spoolPath_(spoolFile->path()),
        spoolFile_(std::move(spoolFile)),
        spool_(std::move(spool)) {}
  ~VfwAviBackend() override { finish(nullptr); }
  VfwAviBackend(const VfwAviBackend&) = delete;
  VfwAviBackend& operator=(const VfwAviBackend&) = delete;

  AviResult createVideoStream(std::int32_t width, std::int32_t height,
                              std::int32_t framePeriodMs) override {
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.dwScale = static_cast<DWORD>(framePeriodMs);
    info.dwRate = kMillisecondsPerSecond;
    info.dwSuggestedBufferSize = static_cast<DWORD>(dibStride(width) * height);
    SetRect(&info.rcFrame, 0, 0, width, height);
    IAVIStream* stream = nullptr;
    const HRESULT hr = AVIFileCreateStreamA(spool_.get(), &stream, &info);
    if (hr != AVIERR_OK) {
      return resultOf(hr);
    }
    raw_.reset(stream);
    width_ = width;
    height_ = height;
    frameBytes_ = dibStride(width) * static_cast<std::size_t>(height);
    return kAviOk;
  }

  AviResult setCompression(const CompressOptions& options) override {
    BITMAPINFOHEADER format = pictureFormat();
    if (isUncompressed(options.handler)) {
      video_ = raw_.get();
    } else {
      AVICOMPRESSOPTIONS chosen{};
      chosen.fccType = streamtypeVIDEO;
      chosen.fccHandler = fourCcValue(options.handler);
      chosen.dwQuality = options.quality;
      chosen.dwKeyFrameEvery = options.keyFrameEvery;
      chosen.dwBytesPerSecond = options.bytesPerSecond;
      chosen.dwFlags = (options.keyFrameEvery != 0 ? AVICOMPRESSF_KEYFRAMES : 0) |
                       (options.bytesPerSecond != 0 ? AVICOMPRESSF_DATARATE : 0);
      IAVIStream* stream = nullptr;
      const HRESULT hr = AVIMakeCompressedStream(&stream, raw_.get(), &chosen, nullptr);
      if (hr != AVIERR_OK) {
        return resultOf(hr);
      }
      compressed_.reset(stream);
      video_ = compressed_.get();
    }
    return resultOf(AVIStreamSetFormat(video_, 0, &format, sizeof(format)));
  }

  AviResult writeVideoFrame(const Bitmap24& picture, std::uint32_t index) override {
    if (video_ == nullptr) {
      return resultOf(AVIERR_ERROR);
    }
    // The section's own description decides: bottom-up 24-bit rows of the stream's size,
    // written as they lie in the section.
    DIBSECTION section{};
    if (!describeSection(picture, section)) {
      return AVIERR_BADPARAM;
    }
    const BITMAPINFOHEADER& header = section.dsBmih;
    const std::size_t sectionBytes =
        static_cast<std::size_t>(section.dsBm.bmWidthBytes) * static_cast<std::size_t>(height_);
    if (header.biWidth != width_ || header.biHeight != height_ ||
        header.biBitCount != kBitsPerPixel || header.biSizeImage < frameBytes_ ||
        header.biSizeImage > sectionBytes) {
      return resultOf(AVIERR_BADSIZE);
    }
    return resultOf(AVIStreamWrite(video_, static_cast<LONG>(index), 1, section.dsBm.bmBits,
                                   static_cast<LONG>(header.biSizeImage), AVIIF_KEYFRAME, nullptr,
                                   nullptr));
  }

  AviResult createAudioStream(const WaveFormat& format) override {
    audioFormat_ = format;
    hasAudio_ = true;
    return kAviOk;
  }

  AviResult writeAudio(std::span<const std::uint8_t> data, std::uint32_t firstSample,
                       std::uint32_t samples) override {
    if (!hasAudio_ || firstSample != audioSamples_) {
      return resultOf(AVIERR_ERROR);
    }
    audio_.insert(audio_.end(), data.begin(), data.end());
    audioSamples_ += samples;
    return kAviOk;
  }

  AviResult finish(const std::atomic<bool>* /*abandon*/) override {
    if (finished_) {
      return kAviOk;
    }
    finished_ = true;
    if (raw_ && video_ == nullptr) {
      // No compression was set (the compression options dialog was cancelled): the video
      // stream still gets its picture format, so the file is a whole AVI file with a video
      // stream and no pictures, as on every other path.
      BITMAPINFOHEADER format = pictureFormat();
      AVIStreamSetFormat(raw_.get(), 0, &format, sizeof(format));
    }
    // The compressed stream holds the raw one; both go before the spool file, which is
    // written out when its last reference is released.
    video_ = nullptr;
    compressed_.reset();
    raw_.reset();
    spool_.reset();
    const bool written = writeResult();
    spoolFile_.reset();
    if (written && hasAudio_) {
      fixAudioLength(path_, audioSamples_);
    }
    return written ? kAviOk : AVIERR_FILEWRITE;
  }

  int systemError() const override { return 0; }

 private:
  // The pictures' format in the video stream: 24-bit bottom-up rows of the stream's size.
  BITMAPINFOHEADER pictureFormat() const {
    BITMAPINFOHEADER format{};
    format.biSize = sizeof(format);
    format.biWidth = width_;
    format.biHeight = height_;  // bottom-up rows
    format.biPlanes = 1;
    format.biBitCount = kBitsPerPixel;
    format.biCompression = BI_RGB;
    format.biSizeImage = static_cast<DWORD>(frameBytes_);
    return format;
  }

  // The result file: the spooled video stream, then the audio. False when either file
  // cannot be opened.
  bool writeResult() {
    IAVIFile* rawSpool = nullptr;
    if (AVIFileOpenA(&rawSpool, spoolPath_.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) !=
        AVIERR_OK) {
      return false;
    }
    const FilePtr spool(rawSpool);
    IAVIFile* rawResult = nullptr;
    if (AVIFileOpenA(&rawResult, path_.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK) {
      return false;
    }
    const FilePtr result(rawResult);

    IAVIStream* rawSource = nullptr;
    StreamPtr source;
    if (AVIFileGetStream(spool.get(), &rawSource, streamtypeVIDEO, 0) == AVIERR_OK) {
      source.reset(rawSource);
    }
    StreamPtr video;
    if (source) {
      video = copyStreamHeader(source.get(), result.get());
    }
    StreamPtr audio;
    if (hasAudio_) {
      audio = createAudio(result.get());
    }
    const LONG start = source ? AVIStreamStart(source.get()) : 0;
    const LONG pictures = source ? AVIStreamLength(source.get()) : 0;
    std::vector<std::uint8_t> sample;
    for (LONG i = 0; i < pictures && video; ++i) {
      copySample(source.get(), video.get(), start + i, i, sample);
    }
    // The audio follows the pictures in one piece: an AVIFile implementation need not
    // accept a stream's writes once another stream was written after it.
    if (audio) {
      writeAudioSamples(audio.get(), 0, audioSamples_);
    }
    return true;
  }

  static StreamPtr copyStreamHeader(IAVIStream* source, IAVIFile* target) {
    AVISTREAMINFOA info{};
    if (AVIStreamInfoA(source, &info, sizeof(info)) != AVIERR_OK) {
      return nullptr;
    }
    LONG formatSize = 0;
    AVIStreamReadFormat(source, AVIStreamStart(source), nullptr, &formatSize);
    std::vector<std::uint8_t> format(static_cast<std::size_t>(std::max<LONG>(formatSize, 0)));
    if (format.empty() || AVIStreamReadFormat(source, AVIStreamStart(source), format.data(),
                                              &formatSize) != AVIERR_OK) {
      return nullptr;
    }
    info.dwLength = 0;
    IAVIStream* stream = nullptr;
    if (AVIFileCreateStreamA(target, &stream, &info) != AVIERR_OK) {
      return nullptr;
    }
    StreamPtr copy(stream);
    if (AVIStreamSetFormat(copy.get(), 0, format.data(), formatSize) != AVIERR_OK) {
      return nullptr;
    }
    return copy;
  }

  static void copySample(IAVIStream* source, IAVIStream* target, LONG from, LONG to,
                         std::vector<std::uint8_t>& buffer) {
    LONG bytes = 0;
    if (AVIStreamRead(source, from, 1, nullptr, 0, &bytes, nullptr) != AVIERR_OK) {
      return;
    }
    buffer.resize(static_cast<std::size_t>(std::max<LONG>(bytes, 1)));
    if (AVIStreamRead(source, from, 1, buffer.data(), bytes, &bytes, nullptr) != AVIERR_OK) {
      return;
    }
    const DWORD flags = AVIStreamIsKeyFrame(source, from) ? AVIIF_KEYFRAME : 0;
    AVIStreamWrite(target, to, 1, buffer.data(), bytes, flags, nullptr, nullptr);
  }

  StreamPtr createAudio(IAVIFile* target) const {
    AVISTREAMINFOA info{};
    info.fccType = streamtypeAUDIO;
    info.dwScale = audioFormat_.blockAlign;
    info.dwRate = audioFormat_.averageBytesPerSecond;
    info.dwSampleSize = audioFormat_.blockAlign;
    IAVIStream* stream = nullptr;
    if (AVIFileCreateStreamA(target, &stream, &info) != AVIERR_OK) {
      return nullptr;
    }
    StreamPtr audio(stream);
    WAVEFORMATEX wave{};
    wave.wFormatTag = audioFormat_.formatTag;
    wave.nChannels = audioFormat_.channels;
    wave.nSamplesPerSec = audioFormat_.samplesPerSecond;
    wave.nAvgBytesPerSec = audioFormat_.averageBytesPerSecond;
    wave.nBlockAlign = audioFormat_.blockAlign;
    wave.wBitsPerSample = audioFormat_.bitsPerSample;
    if (AVIStreamSetFormat(audio.get(), 0, &wave, sizeof(wave)) != AVIERR_OK) {
      return nullptr;
    }
    return audio;
  }

  void writeAudioSamples(IAVIStream* audio, std::uint32_t from, std::uint32_t to) {
    if (to <= from || audioFormat_.blockAlign == 0) {
      return;
    }
    const std::size_t offset = static_cast<std::size_t>(from) * audioFormat_.blockAlign;
    const std::size_t bytes = static_cast<std::size_t>(to - from) * audioFormat_.blockAlign;
    if (offset + bytes > audio_.size()) {
      return;
    }
    AVIStreamWrite(audio, static_cast<LONG>(from), static_cast<LONG>(to - from),
                   audio_.data() + offset, static_cast<LONG>(bytes), 0, nullptr, nullptr);
  }

  AviFileLibrary library_;  // started before the files are opened, stopped after
  std::string path_;
  std::string spoolPath_;
  std::unique_ptr<WorkFile> spoolFile_;  // owns the spool's name: removed with it
  FilePtr spool_;
  StreamPtr raw_;
  StreamPtr compressed_;
  IAVIStream* video_ = nullptr;  // raw_ or compressed_
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t frameBytes_ = 0;  // one picture in the stream's row layout
  bool hasAudio_ = false;
  WaveFormat audioFormat_{};
  std::vector<std::uint8_t> audio_;  // the whole sample data, written at finish
  std::uint32_t audioSamples_ = 0;
  bool finished_ = false;
};

// Some AVIFile implementations count an audio stream's length in chunks rather than in
// samples; the length in the audio stream header is set to the sample count written.
void fixAudioLength(const std::string& path, std::uint32_t samples) {
  constexpr DWORD kHeaderBytes = 12;         // "RIFF", size, form type
  constexpr std::size_t kLengthOffset = 32;  // dwLength inside the stream header
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  // The headers lie in the first part of the file, before the pictures.
  std::vector<char> head(64 * 1024);
  DWORD got = 0;
  if (ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr) &&
      got > kHeaderBytes) {
    const auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      std::memcpy(&v, head.data() + at, sizeof(v));
      return v;
    };
    // Walk the chunks of "hdrl" and its "strl" lists (descending into every LIST) until
    // the audio stream header.
    std::size_t at = kHeaderBytes;
    while (at + 8 <= got) {
      const bool isList = std::memcmp(head.data() + at, "LIST", 4) == 0;
      const std::uint32_t size = u32(at + 4);
      if (isList) {
        if (std::memcmp(head.data() + at + 8, "movi", 4) == 0) {
          break;
        }
        at += 12;  // into the list
        continue;
      }
      if (std::memcmp(head.data() + at, "strh", 4) == 0 && at + 8 + kLengthOffset + 4 <= got &&
          std::memcmp(head.data() + at + 8, "auds", 4) == 0) {
        if (u32(at + 8 + kLengthOffset) != samples) {
          LARGE_INTEGER position{};
          position.QuadPart = static_cast<LONGLONG>(at + 8 + kLengthOffset);
          DWORD written = 0;
          if (SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
            WriteFile(file, &samples, sizeof(samples), &written, nullptr);
          }
        }
        break;
      }
      at += 8 + size + (size & 1);
    }
  }
  CloseHandle(file);
}

}  // namespace

bool acceptsPicture(const Bitmap24& picture) {
  DIBSECTION section{};
  return describeSection(picture, section);
}

bool compressorAvailable(const FourCc& handler) {
  if (isUncompressed(handler)) {
    return true;
  }
  HIC compressor = ICOpen(ICTYPE_VIDEO, fourCcValue(handler), ICMODE_COMPRESS);
  if (compressor == nullptr) {
    return false;
  }
  ICClose(compressor);
  return true;
}

std::unique_ptr<AviBackend> openAviBackend(WorkFile& output, const std::string& folder,
                                           const std::string& finalName, int& error) {
  // The result is the run's temporary file, already created; the spool is another one.
  // The AVIFile interface opens both by name, so their handles step aside until it is done.
  std::unique_ptr<WorkFile> spoolFile = WorkFile::create(folder, finalName + kSpoolSuffix, error);
  if (!spoolFile || !spoolFile->suspend() || !output.suspend()) {
    error = spoolFile ? EACCES : error;
    return nullptr;
  }
  AviFileLibrary library;  // keeps the library started while the spool is opened
  IAVIFile* spool = nullptr;
  if (AVIFileOpenA(&spool, spoolFile->path().c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK ||
      spool == nullptr) {
    error = EACCES;
    return nullptr;
  }
  return std::make_unique<VfwAviBackend>(output.path(), std::move(spoolFile), FilePtr(spool));
}

}  // namespace ostrel
