// The temporary WAV file that collects the audio of the current output file.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "media/audio_sample_file.h"
#include "media/wav_header.h"

namespace ostrel {

// Files whose audio ends before this position carry too little sound and are deleted.
inline constexpr int64_t kWavMinimumKeptEnd = 4144;
// Files whose audio ends before this position get their sample rate checked against the
// number of pictures (the completion's rate-correction hook runs).
inline constexpr int64_t kWavRateCheckEnd = 48000;

// One temporary WAV file of a job. Owns the file handle and the header record; the
// destructor closes the handle and removes the file, so no path leaves it behind.
//
// When the file cannot be created or reopened, the object stays usable: isOpen() is false,
// every append/read/write fails harmlessly and complete() reports "no audio".
class TempWavFile final : public AudioSampleFile {
 public:
  explicit TempWavFile(std::string path);
  ~TempWavFile() override;
  TempWavFile(const TempWavFile&) = delete;
  TempWavFile& operator=(const TempWavFile&) = delete;

  const std::string& path() const { return path_; }

  // The header record shared with the picture header (sample rate) and the audio timing.
  WavHeader& header() { return header_; }
  const WavHeader& header() const { return header_; }

  // Start of a job: fills the header with its creation values, then creates (or truncates)
  // the file for reading and writing and positions it at the first sample.
  // Returns false when the file cannot be opened; the job then runs without sound.
  bool create();
  // Start of a further output file: the same, but the header keeps its values.
  bool reopen();

  // Closes the file without writing a header (an output file without pictures).
  void closeWithoutHeader();

  // Completes an open file whose audio ends at the current position L: RIFF size L - 8,
  // data size L - 44; if L < kWavRateCheckEnd, correctShortFile(header) may change the
  // sample rate; the byte rate is set equal to the sample rate; the 48 header bytes are
  // written at offset 0 and the file is closed. Returns true when the audio is kept
  // (L >= kWavMinimumKeptEnd); otherwise the file is deleted. A file that is not open
  // returns false and does nothing.
  bool complete(const std::function<void(WavHeader&)>& correctShortFile);

  // End of a job: closes the file if needed and deletes it if it exists.
  void remove();

  // AudioSampleFile
  bool isOpen() const override { return handle_ != nullptr; }
  int64_t position() const override;
  bool seek(int64_t offset) override;
  size_t read(uint8_t* out, size_t count) override;
  bool write(const uint8_t* samples, size_t count) override;

 private:
  enum class LastAccess { None, Read, Write };
  bool openTruncated();
  void close();
  // A stream switching between reading and writing needs a repositioning in between.
  void switchAccess(LastAccess next);

  struct FileCloser {
    void operator()(std::FILE* f) const;
  };

  std::string path_;
  WavHeader header_;
  std::unique_ptr<std::FILE, FileCloser> handle_;
  LastAccess lastAccess_ = LastAccess::None;
};

}  // namespace ostrel
