// The AVI writer: one open output file that receives the decoded pictures, then the audio of
// the finished temporary WAV file, and on close the integrity mark.
//
// The writer decides the stream headers, when streams are created, how audio is taken from
// the WAV file and how errors are reported; a platform backend writes the container and runs
// the compressors (libavformat/libavcodec on POSIX).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "media/bitmap24.h"

namespace ostrel {

// Result of every writer operation: 0 on success, else one of the error values below (the
// values of the AVIFile interface, so both backends report the same numbers).
using AviResult = std::uint32_t;

inline constexpr AviResult kAviOk = 0;
// Picture null or not a whole 24-bit picture (on Windows: not a DIB section).
inline constexpr AviResult AVIERR_BADPARAM = 0x8004406A;
// The failed flag is already set, or the file was already closed or given up.
inline constexpr AviResult AVIERR_ERROR = 0x800440C7;
// Compression is chosen a second time for the same file.
inline constexpr AviResult AVIERR_COMPRESSOR = 0x80044070;
// The compressor chooser was cancelled.
inline constexpr AviResult AVIERR_USERABORT = 0x800440C6;
// The WAV file cannot be opened.
inline constexpr AviResult AVIERR_FILEOPEN = 0x8004406F;
// The WAV file's format differs from the format already in the file.
inline constexpr AviResult AVIERR_BADFORMAT = 0x80044066;
// Codes that the backend reports for its own failures (the failed flag is set with them).
inline constexpr AviResult AVIERR_UNSUPPORTED = 0x80044065;   // format the backend cannot store
inline constexpr AviResult AVIERR_MEMORY = 0x80044067;        // allocation failed
inline constexpr AviResult AVIERR_BADSIZE = 0x8004406B;       // picture differs from stream format
inline constexpr AviResult AVIERR_FILEREAD = 0x8004406D;      // WAV data shorter than its header
inline constexpr AviResult AVIERR_FILEWRITE = 0x8004406E;     // spool or container write failed
inline constexpr AviResult AVIERR_NOCOMPRESSOR = 0x80044071;  // compressor not installed
inline constexpr AviResult AVIERR_CANTCOMPRESS = 0x80044075;  // compressor refused a picture

// A complete WAV file image in memory.
struct WaveImage {
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
};
// A WAV file on disk, by name.
struct WaveFilePath {
  std::string path;
};
// Where the sound of an output file comes from: a WAV file or its image in memory.
using WaveSource = std::variant<WaveFilePath, WaveImage>;

// Audio format of the file (the 18-byte WAVEFORMATEX). A channel count of 0 means not yet
// known.
struct WaveFormat {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSecond = 0;
  std::uint32_t averageBytesPerSecond = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// A compressor's four-letter handler code ("DIB ", "divx", ...).
using FourCc = std::array<char, 4>;

constexpr FourCc makeFourCc(std::string_view text) {
  FourCc code{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < code.size() && i < text.size(); ++i) {
    code[i] = text[i];
  }
  return code;
}

inline constexpr FourCc kHandlerUncompressed = makeFourCc("DIB ");
inline constexpr FourCc kHandlerDivx = makeFourCc("divx");

// The video compression settings: filled by the front end (or the compressor chooser) and
// kept by the caller from one output file to the next.
struct CompressOptions {
  FourCc handler{};                  // all zero or "DIB ": uncompressed 24-bit pictures
  std::uint32_t quality = 0;         // 1..10000 (best); 0: the compressor's default
  std::uint32_t keyFrameEvery = 0;   // key frame interval in pictures; 0: compressor default
  std::uint32_t bytesPerSecond = 0;  // data rate to aim at; 0: quality decides
};

inline constexpr std::uint32_t kCompressQualityMax = 10000;

// Stands in for the compression options dialog: asked once by chooseVideoCompression when
// the caller wants the user to choose. It may change `options`; false means cancelled.
class CompressorChooser {
 public:
  virtual ~CompressorChooser() = default;
  virtual bool choose(CompressOptions& options, const Bitmap24& firstPicture) = 0;
};

class AviBackend;
class PictureWriteQueue;
class WorkFile;

// Why an output file was not made: its final name and the reason in words (the system's
// text for a failed write, flush, close or rename).
struct OutputFailure {
  std::string path;
  std::string reason;
};

// One open AVI output file, owned by whoever opened it. All calls come from one thread.
//
// The pictures are compressed and written on a thread of the output's own while the caller
// makes the next ones: writeFrame takes a copy of the picture and answers at once, and a
// failure of that write is answered by a later call (writeFrame, flushPictures, addWave or
// close), with the code and the reason writeFrame would have given.
//
// The file is written under a temporary name in the folder of `path` and receives the name
// `path` only once it is complete and marked; a file that fails on the way never appears
// under that name. `close` finishes it and says how that went. An output that is destroyed
// without `close` or `discard` finishes itself the same way (without anyone to tell), unless
// an exception is unwinding the stack: then the file is incomplete and given up.
class AviOutput {
 public:
  // Starts the file that becomes `path`. `framePeriodMs` is the duration of one picture
  // (40 gives 25 pictures per second); `waveFormat` optionally fixes the audio format in
  // advance. Null when the file cannot be created or framePeriodMs is not positive; then
  // `failure` (may be null) says why.
  static std::unique_ptr<AviOutput> open(const std::string& path, std::int32_t framePeriodMs,
                                         const WaveFormat* waveFormat = nullptr,
                                         OutputFailure* failure = nullptr);

  // Sets the video compression from the first picture without writing a frame. `options`
  // may be null (all-zero options: uncompressed). With `showDialog` the chooser (if any) is
  // asked first; its cancel answers AVIERR_USERABORT and sets the failed flag.
  AviResult chooseVideoCompression(const Bitmap24* picture, CompressOptions* options,
                                   bool showDialog, CompressorChooser* chooser);

  // Appends one picture as the next video frame (uncompressed when no compression was
  // chosen). The picture is copied: the caller may change it as soon as this returns.
  AviResult writeFrame(const Bitmap24* picture);

  // Waits until every picture given so far is written; kAviOk, or the failure of one of
  // them (then the failed flag is set and the later pictures were not written).
  AviResult flushPictures();

  // Appends the whole sample data of a WAV file as audio. The format is read from the fixed
  // offsets of the canonical 44-byte header.
  AviResult addWave(const WaveSource& source);

  // Finishes the file, appends the integrity mark and gives the file its final name. 0 when
  // the file is complete under its final name. Otherwise the file is removed: after any
  // failed write (AVIERR_FILEWRITE, or the code of the earlier failure), or when the abandon
  // flag was raised (AVIERR_USERABORT); `failure` (may be null) then says why. Either way the
  // output is done: later calls answer AVIERR_ERROR.
  AviResult close(OutputFailure* failure = nullptr);

  // Gives the file up without finishing it: everything it wrote is removed.
  void discard();

  // Makes close give up the file (AVIERR_USERABORT) as soon as `flag` becomes true, even in
  // the middle of writing it out. The flag must outlive the AviOutput.
  void watchAbandonFlag(const std::atomic<bool>* flag) { abandon_ = flag; }
  // Why the last operation failed, in words, for the file's final name.
  OutputFailure failure(AviResult code) const;

  // Pictures taken by writeFrame; after a failed picture, those written before it.
  std::uint32_t frameCount() const { return frameCount_; }
  std::uint32_t audioSampleCount() const { return audioSampleCount_; }
  bool failed() const { return failed_; }
  const WaveFormat& waveFormat() const { return waveFormat_; }

  // Finishes the file as close does, or gives it up while an exception unwinds the stack.
  ~AviOutput();
  AviOutput(const AviOutput&) = delete;
  AviOutput& operator=(const AviOutput&) = delete;

 private:
  AviOutput(std::string path, std::int32_t framePeriodMs, std::unique_ptr<WorkFile> file,
            std::unique_ptr<AviBackend> backend);
  // Appends the mark's chunk header and the mark, then gives the file its final name.
  AviResult sealAndName();

  AviResult commonChecks(const Bitmap24* picture) const;
  AviResult ensureVideoStream(const Bitmap24& picture);
  AviResult fail(AviResult code);
  AviResult addWaveImage(const std::uint8_t* image, std::size_t size);
  AviResult addWaveFile(const std::string& path);
  AviResult addWaveStream(std::FILE* file);
  // Checks the canonical header against the file's audio format (creating the audio stream
  // for the first one); dataBytes receives the data size it declares.
  AviResult takeWaveHeader(const std::uint8_t* image, std::uint64_t bytesAfterHeader,
                           std::uint32_t& dataBytes);
  AviResult writeWaveSamples(std::span<const std::uint8_t> data);
  // Waits for the writer thread; its failure sets the failed flag and is returned.
  AviResult settlePictures();
  // Ends the writer thread without writing what it still holds.
  void stopPictures();

  std::string path_;
  std::unique_ptr<WorkFile> file_;
  std::unique_ptr<AviBackend> backend_;
  // The writer thread of the pictures; goes before the backend it writes to.
  std::unique_ptr<PictureWriteQueue> pictures_;
  const std::atomic<bool>* abandon_ = nullptr;
  // A write failed: the file can no longer be complete.
  bool incomplete_ = false;
  WaveFormat waveFormat_{};
  std::int32_t framePeriodMs_ = 0;
  bool hasAudioStream_ = false;
  bool hasVideoStream_ = false;
  // The video stream's picture size, once it exists.
  std::int32_t videoWidth_ = 0;
  std::size_t videoRows_ = 0;
  bool hasCompression_ = false;
  std::uint32_t frameCount_ = 0;
  std::uint32_t audioSampleCount_ = 0;
  bool failed_ = false;
  // close or discard has run: the file is finished or gone, the backend released.
  bool done_ = false;
  // Exceptions unwinding the stack when the output was made; more at its destruction means
  // it is destroyed by one.
  int uncaughtAtOpen_ = 0;
};

// Empty when AVI files can be written here; otherwise why not, in words (on POSIX: the
// writer's module, libostrel_avi.so, could not be loaded, and the loader's reason). The
// first call loads the module.
std::string aviWriterUnavailableReason();

}  // namespace ostrel
