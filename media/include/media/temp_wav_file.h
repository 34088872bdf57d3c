// The temporary WAV file that collects the audio of the current output file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media/audio_sample_file.h"
#include "media/wav_header.h"
#include "media/work_file.h"

namespace ostrel {

// Files whose audio ends before this position carry too little sound and are deleted.
inline constexpr int64_t kWavMinimumKeptEnd = 4144;
// Files whose audio ends before this position get their sample rate checked against the
// number of pictures (the completion's rate-correction hook runs).
inline constexpr int64_t kWavRateCheckEnd = 48000;
// The furthest end a WAV header can count (its RIFF size is 32 bits). Sound beyond it is
// not written: the file's audio ends there, and soundCut() tells the caller to say so.
inline constexpr int64_t kWavMaximumEnd = int64_t{0xFFFFFFFF} + kWavRiffSizeBias;

// One temporary WAV file of a job. Owns the file and the header record; the destructor
// removes the file, so no path leaves it behind.
//
// `place` names the folder and the label of the file: "out/~avi.wav" makes a temporary
// file of the run in "out/" (see WorkFile), so runs into one folder never share it.
//
// When the file cannot be created or reopened, the object stays usable: isOpen() is false,
// every append/read/write fails harmlessly and complete() reports "no audio". A write that
// fails leaves its error number in error(); the file's sound is then incomplete.
class TempWavFile final : public AudioSampleFile {
 public:
  explicit TempWavFile(std::string place);
  ~TempWavFile() override;
  TempWavFile(const TempWavFile&) = delete;
  TempWavFile& operator=(const TempWavFile&) = delete;

  // The file's name while it exists; empty otherwise.
  std::string path() const { return file_ ? file_->path() : std::string(); }
  // The error number of the first failed write or completion since the last create or
  // reopen (0: none). A file that cannot be created is no such failure: the job then runs
  // without sound.
  int error() const { return error_; }
  // True when sound was dropped at kWavMaximumEnd since the last create or reopen.
  bool soundCut() const { return soundCut_; }

  // The header record shared with the picture header (sample rate) and the audio timing.
  WavHeader& header() { return header_; }
  const WavHeader& header() const { return header_; }

  // Start of a job: fills the header with its creation values, then creates a new file
  // for reading and writing and positions it at the first sample.
  // Returns false when the file cannot be opened; the job then runs without sound.
  bool create();
  // Start of a further output file: the same, but the header keeps its values.
  bool reopen();

  // Closes the file without writing a header (an output file without pictures).
  void closeWithoutHeader();

  // Completes an open file whose audio ends at the current position L: RIFF size L - 8,
  // data size L - 44; if L < kWavRateCheckEnd, correctShortFile(header) may change the
  // sample rate; the byte rate is set equal to the sample rate; the 48 header bytes are
  // written at offset 0 and the file is closed for writing (it stays for reading). Returns true
  // when the audio is kept (L >= kWavMinimumKeptEnd); otherwise the file is deleted. A file that is
  // not open returns false and does nothing.
  bool complete(const std::function<void(WavHeader&)>& correctShortFile);

  // End of a job: closes the file if needed and deletes it if it exists.
  void remove();
  // Folder part of `place`, ending in its separator (empty: the working folder).
  const std::string& folder() const { return folder_; }

  // AudioSampleFile
  bool isOpen() const override { return writable_; }
  int64_t position() const override;
  bool seek(int64_t offset) override;
  size_t read(uint8_t* out, size_t count) override;
  bool write(const uint8_t* samples, size_t count) override;

 private:
  bool openNew();
  // Ends writing: the buffered samples go to the file (a failure lands in error_).
  void close();

  std::string folder_;
  std::string label_;
  WavHeader header_;
  std::unique_ptr<WorkFile> file_;
  bool writable_ = false;
  bool soundCut_ = false;
  int error_ = 0;
};

}  // namespace ostrel
