#include "pipeline/audio_sync.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel {
namespace {

const char* const kResizeErrorLine = " ================== ERROR IN AU_RESIZE !!!! ++++++++ ";
const char* const kNoAudioLine = " No audio - exit ";

void send(const AudioTraceSink& trace, const std::string& line) {
  if (trace) {
    trace(line);
  }
}

int64_t magnitude(int64_t v) {
  return v < 0 ? -v : v;
}

// The reference never moves in front of the first sample of the output file.
int64_t clampToSamples(int64_t position) {
  return position < kWavSamplesStart ? kWavSamplesStart : position;
}

// Too little audio since the reference: the samples from the reference on are written
// again, stretched to about expected bytes.
void stretchSinceReference(SyncState& state, int64_t actual, int64_t expected,
                           AudioSampleFile& file, const AudioTraceSink& trace) {
  std::vector<uint8_t> samples(static_cast<size_t>(actual > 0 ? actual : 0));
  size_t got = 0;
  if (!samples.empty() && file.seek(state.audioReference)) {
    got = file.read(samples.data(), samples.size());
  }
  file.seek(state.audioReference);
  const float ratio = expected > 0 ? static_cast<float>(got) / static_cast<float>(expected) : 0.0f;
  stretchAudio(samples.data(), got, file, ratio, trace);
}

}  // namespace

void correctAudioSync(SyncState& state, uint32_t& badFrames, const PictureCount& count,
                      uint32_t sampleRate, AudioSampleFile& file, const AudioTraceSink& trace) {
  if (badFrames > kSyncBadFrameLimit) {
    badFrames = 0;
    state.restCountdown = kSyncBadFrameRest;
    return;
  }
  if (state.restCountdown > 0) {
    --state.restCountdown;
    return;
  }
  if (state.measureCountdown > 0) {
    --state.measureCountdown;
  }
  if (!file.isOpen()) {
    return;  // a job without a usable audio file has nothing to align
  }

  const int64_t picture =
      static_cast<int64_t>(count.repeatCount) + static_cast<int64_t>(count.picturesInFile) + 1;
  const int64_t bytesPerPicture = sampleRate / kPicturesPerSecond;
  const int64_t expected = bytesPerPicture * (picture - state.pictureReference);
  const int64_t actual = file.position() - state.audioReference;
  const int64_t diff = expected - actual;

  if (state.measureCountdown > 0 || magnitude(diff) < kSyncMinDrift) {
    return;
  }
  if (magnitude(diff) > kSyncMaxDrift) {
    send(trace, kNoAudioLine);
    return;
  }

  state.pictureReference = picture;
  if (actual < expected) {
    stretchSinceReference(state, actual, expected, file, trace);
    send(trace, " Corr +" + std::to_string(diff));
  } else {
    send(trace, " Corr -" + std::to_string(actual - expected));
    // The surplus stays in the file but is overwritten by the audio that follows.
    state.audioReference = clampToSamples(state.audioReference + expected);
    file.seek(state.audioReference);
  }
  state.audioReference = file.position();
  // Re-armed after every correction: rest, then measure again.
  state.restCountdown = kSyncRestPictures;
  state.measureCountdown = kSyncMeasurePictures;

  if (count.picturesInFile % kWholeFileCheckPeriod < kWholeFileCheckPictures) {
    const int64_t total = picture * bytesPerPicture;
    const int64_t corr = total - file.position();
    send(trace, " corr_size " + std::to_string(corr) + " ");
    const int64_t tolerance =
        static_cast<int64_t>(sampleRate) * kWholeFileToleranceNum / kPicturesPerSecond;
    if (magnitude(corr) > tolerance) {
      send(trace, " CORR ALL " + std::to_string(corr) + " ");
      state.audioReference = clampToSamples(total);
      file.seek(state.audioReference);
    }
  }
}

bool stretchAudio(const uint8_t* samples, size_t count, AudioSampleFile& file, float ratio,
                  const AudioTraceSink& trace) {
  // A negative or non-finite ratio would never end (or never start) the loop below.
  if (!(ratio > 0.0f) || !std::isfinite(ratio) || count == 0 || samples == nullptr ||
      !file.isOpen()) {
    send(trace, kResizeErrorLine);
    return false;
  }
  std::array<uint8_t, kStretchPieceSize> piece{};
  size_t filled = 0;
  const float limit = static_cast<float>(count);
  for (size_t d = 0; static_cast<float>(d) * ratio < limit; ++d) {
    size_t source = static_cast<size_t>(static_cast<float>(d) * ratio);
    if (source >= count) {
      source = count - 1;
    }
    piece[filled++] = samples[source];
    if (filled == piece.size()) {
      file.write(piece.data(), filled);
      filled = 0;
    }
  }
  if (filled > 0) {
    file.write(piece.data(), filled);
  }
  return true;
}

uint32_t correctSampleRate(uint32_t currentRate, uint32_t dataSize, uint32_t picturesInFile) {
  if (picturesInFile == 0) {
    return currentRate;
  }
  const uint64_t rate = uint64_t{kPicturesPerSecond} * dataSize / picturesInFile;
  // Kept only within 0.9 .. 1.1 times the current rate (exact integer comparison).
  const uint64_t current = currentRate;
  if (rate * 10 < current * 9 || rate * 10 > current * 11) {
    return currentRate;
  }
  return static_cast<uint32_t>(rate);
}

bool finishTempWav(TempWavFile& wav, const PictureCount& count, OutputFileReset& reset,
                   const AudioTraceSink& trace) {
  bool keep = false;
  if (count.picturesInFile <= 1) {
    wav.closeWithoutHeader();  // no picture written: no audio; removed at the end of the job
  } else {
    correctAudioSync(reset.sync, reset.badFrames, count, wav.header().samplesPerSecond, wav, trace);
    keep = wav.complete([&count](WavHeader& header) {
      header.samplesPerSecond =
          correctSampleRate(header.samplesPerSecond, header.dataSize, count.picturesInFile);
    });
  }
  reset.badFrames = 0;
  reset.sync.rearm();
  if (reset.resetOthers) {
    reset.resetOthers();
  }
  return keep;
}

}  // namespace ostrel
