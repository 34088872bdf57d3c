// The sound of a recording: PCM WAV reading, resampling to the recorder's 8-bit unsigned
// mono, a test tone, and silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel::mkrec {

// Mono samples in -1..1 at `rate` samples per second.
struct PcmAudio {
  unsigned rate = 0;
  std::vector<float> samples;
};

// Parses a RIFF WAVE file with integer PCM samples of 8, 16, 24 or 32 bits (plain or
// extensible format), any channel count (mixed down to mono) and any rate.
std::optional<PcmAudio> parseWav(std::span<const uint8_t> bytes, std::string& error);
std::optional<PcmAudio> readWav(const std::string& path, std::string& error);

// Linear-interpolation resampling to `rate`, then 8-bit unsigned (128 is zero).
std::vector<uint8_t> toRecorderSamples(const PcmAudio& audio, unsigned rate);

// Endless source of 8-bit unsigned samples: given samples then silence, a tone, or
// silence alone.
class AudioTrack {
 public:
  static AudioTrack silence();
  static AudioTrack tone(double hertz, unsigned rate);
  static AudioTrack fromSamples(std::vector<uint8_t> samples);

  // Appends the next `count` samples to `out`.
  void produce(std::size_t count, std::vector<uint8_t>& out);

 private:
  enum class Kind { Silence, Tone, Samples };
  Kind kind_ = Kind::Silence;
  double step_ = 0;  // tone phase advance per sample, in turns
  double phase_ = 0;
  std::vector<uint8_t> samples_;
  std::size_t position_ = 0;
};

}  // namespace ostrel::mkrec
