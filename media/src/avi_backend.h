// The platform seam of the AVI writer. AviOutput runs the checks, the failed flag, the
// counters and the WAV reading; a backend creates the streams, compresses the pictures and
// writes the container. Every failure is a non-zero AviResult.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "media/avi_output.h"
#include "media/bitmap24.h"
#include "media/work_file.h"

namespace ostrel {

class AviBackend {
 public:
  virtual ~AviBackend() = default;

  // The "vids" stream: pictures of the given size, one every framePeriodMs milliseconds.
  virtual AviResult createVideoStream(std::int32_t width, std::int32_t height,
                                      std::int32_t framePeriodMs) = 0;
  // The compressor for all pictures; called once, after createVideoStream.
  virtual AviResult setCompression(const CompressOptions& options) = 0;
  // Picture number `index` (0, 1, 2, ...), one that acceptsPicture took; it has the video
  // stream's format or is refused.
  virtual AviResult writeVideoFrame(const Bitmap24& picture, std::uint32_t index) = 0;
  // The "auds" stream in the given format.
  virtual AviResult createAudioStream(const WaveFormat& format) = 0;
  // `samples` sample frames starting at sample number `firstSample`.
  virtual AviResult writeAudio(std::span<const std::uint8_t> data, std::uint32_t firstSample,
                               std::uint32_t samples) = 0;
  // Completes the container in the output file and releases everything the backend holds
  // (its own temporary files included), whatever the outcome. Stops early with
  // AVIERR_USERABORT when `abandon` (may be null) becomes true.
  virtual AviResult finish(const std::atomic<bool>* abandon) = 0;
  // The error number behind the last failure of the backend's own files (0: none).
  virtual int systemError() const = 0;
};

// Whether `picture` is a picture this platform's writer takes: on Windows a DIB section
// (GetObject describes it as a whole DIBSECTION), elsewhere a record holding a whole picture.
bool acceptsPicture(const Bitmap24& picture);

// Whether this platform's libraries can produce the compressor named by `handler`.
bool compressorAvailable(const FourCc& handler);

// The platform's backend writing the container into `output`, a new temporary file in
// `folder` that becomes `finalName` there; its own temporary files go into the same folder.
// Null on failure, with the error number in `error`.
std::unique_ptr<AviBackend> openAviBackend(WorkFile& output, const std::string& folder,
                                           const std::string& finalName, int& error);

}  // namespace ostrel
