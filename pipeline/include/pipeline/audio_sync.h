// Audio timing: keeps the amount of audio in the temporary WAV file in step with the number
// of pictures, and completes the WAV file at the end of every output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "media/audio_sample_file.h"
#include "media/temp_wav_file.h"

namespace ostrel {

// Where the audio timing sends its diagnostic lines (the job connects the trace channel).
using AudioTraceSink = std::function<void(const std::string& line)>;

inline constexpr int32_t kSyncRestPictures = 10;         // countdown A when armed
inline constexpr int32_t kSyncMeasurePictures = 10;      // countdown B when armed
inline constexpr int32_t kSyncBadFrameRest = 9;          // countdown A after too many bad frames
inline constexpr uint32_t kSyncBadFrameLimit = 8;        // more bad frames than this suspend
inline constexpr int64_t kSyncMinDrift = 520;            // smaller drifts are left alone
inline constexpr int64_t kSyncMaxDrift = 10000;          // larger drifts mean missing audio
inline constexpr uint32_t kPicturesPerSecond = 25;       // 1000 / frame period of 40 ms
inline constexpr uint32_t kWholeFileCheckPeriod = 3000;  // pictures
inline constexpr uint32_t kWholeFileCheckPictures = 50;  // checked at the start of each period
inline constexpr uint32_t kWholeFileToleranceNum = 6;    // tolerance = rate * 6 / 25 bytes
inline constexpr size_t kStretchPieceSize = 510;         // stretched audio is written in pieces

// Alignment state of the current output file.
struct SyncState {
  int32_t restCountdown = kSyncRestPictures;        // countdown A: pictures that do nothing
  int32_t measureCountdown = kSyncMeasurePictures;  // countdown B: measure, do not correct
  int64_t audioReference = kWavSamplesStart;        // file position where the measured audio begins
  int64_t pictureReference = 0;                     // picture count at the last correction

  // Back to the armed state (start of every output file).
  void rearm() { *this = SyncState{}; }
  // An intra frame ended a bad-picture period: measure from the next picture on.
  void endRest() { restCountdown = 0; }
};

// The run's counts as the alignment reads them at the moment of a call.
struct PictureCount {
  uint32_t picturesInFile = 0;  // one more than the pictures written to the output file
  int8_t repeatCount = 0;       // the reader's repeat count
};

// One alignment step, after every decoded picture and once more at the end of an output
// file. badFrames is read and cleared when it exceeds kSyncBadFrameLimit. Works on the
// file's current position; a file that is not open is left alone.
void correctAudioSync(SyncState& state, uint32_t& badFrames, const PictureCount& count,
                      uint32_t sampleRate, AudioSampleFile& file, const AudioTraceSink& trace);

// Writes a resampled copy of count samples at the file's current position: output sample d
// is input sample floor(d * ratio) for every d with d * ratio < count (float arithmetic).
// Returns false, writing nothing, when ratio or count is 0 or the file is not open.
bool stretchAudio(const uint8_t* samples, size_t count, AudioSampleFile& file, float ratio,
                  const AudioTraceSink& trace);

// Sample rate that makes dataSize bytes last picturesInFile pictures (25 per second), if
// that is within 10 % of currentRate; otherwise currentRate.
uint32_t correctSampleRate(uint32_t currentRate, uint32_t dataSize, uint32_t picturesInFile);

// The run's per-output-file counters that finishing resets; the job supplies resetOthers
// for what lives outside the audio timing (picturesInFile, the reader's counters).
struct OutputFileReset {
  uint32_t& badFrames;
  SyncState& sync;
  std::function<void()> resetOthers;
};

// End of an output file: if no picture was written (picturesInFile <= 1) the file is closed
// without a header; otherwise the alignment runs once more and the file is completed
// (with the sample-rate correction for short files). In every case the per-output-file
// reset follows. Returns true when the file holds audio to add to the AVI file.
bool finishTempWav(TempWavFile& wav, const PictureCount& count, OutputFileReset& reset,
                   const AudioTraceSink& trace);

}  // namespace ostrel
