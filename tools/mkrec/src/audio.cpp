/*
 * Turns a WAV file into the recorder's audio. parseWav walks the RIFF chunks, keeps the format and
 * data chunks, and averages all channels into one float track of roughly -1..1. toRecorderSamples
 * resamples that track to the recorder rate by linear interpolation and maps it to unsigned bytes
 * centred on 128. AudioTrack hands out samples on demand, a fixed count per call, as silence, as a
 * sine tone whose phase carries over between calls, or from a stored list that gives silence once
 * it runs out.
 */
#include "mkrec/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

#include "mkrec/format.h"

namespace ostrel::mkrec {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kRiffHeader = 12;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kFmtMinimum = 16;
constexpr std::size_t kFmtExtensibleMinimum = 26;  // up to the sub-format's first two bytes

// Reads `bytes` bytes at `at` as a little-endian number, for example 0x10 0x27 gives 10000; the
// caller must keep at + bytes within the span.
uint32_t le(std::span<const uint8_t> b, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  }
  return v;
}

// 8-bit samples are unsigned with 128 as zero, so 0 gives -1.0 and 255 gives about 0.992; every
// other width is signed two's complement.
float sampleAt(const uint8_t* p, unsigned bits) {
  switch (bits) {
    case 8:
      return (static_cast<int>(p[0]) - 128) / 128.0F;
    case 16:
      // The cast to int16_t makes the high byte the sign, so 0x00 0x80 gives -32768, which is
      // -1.0.
      return static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0F;
    case 24: {
      const auto u = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
      // Shifting bit 23 into the top bit and then shifting right arithmetically extends the sign:
      // 0xFFFFFF becomes -1.
      const int32_t s = static_cast<int32_t>(u << 8) >> 8;
      return static_cast<float>(s / 8388608.0);
    }
    // Reached for 32 bits, the only width parseWav lets through besides 8, 16 and 24.
    default: {
      const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
      return static_cast<float>(static_cast<int32_t>(u) / 2147483648.0);
    }
  }
}

}  // namespace

std::optional<PcmAudio> parseWav(std::span<const uint8_t> b, std::string& error) {
  if (b.size() < kRiffHeader || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return std::nullopt;
  }
  unsigned channels = 0;
  unsigned rate = 0;
  unsigned bits = 0;
  std::span<const uint8_t> data;
  bool haveFormat = false;
  bool haveData = false;
  std::size_t at = kRiffHeader;
  // Stops once fewer than 8 bytes are left for a chunk header, so trailing bytes are ignored.
  while (at + kChunkHeader <= b.size()) {
    const uint32_t size = le(b, at + 4, 4);
    const std::size_t body = at + kChunkHeader;
    // A chunk whose declared size runs past the end of the buffer is read only up to the bytes
    // that are there.
    const std::size_t available = std::min<std::size_t>(size, b.size() - body);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      if (available < kFmtMinimum) {
        error = "WAV format chunk too short";
        return std::nullopt;
      }
      // Format chunk layout: tag at 0, channels at 2, sample rate at 4, bits per sample at 14.
      uint16_t tag = static_cast<uint16_t>(le(b, body, 2));
      channels = le(b, body + 2, 2);
      rate = le(b, body + 4, 4);
      bits = le(b, body + 14, 2);
      // For an extensible format the real tag sits at the start of the sub-format. If the chunk is
      // too short to hold it, the tag stays 0xFFFE and is rejected as not PCM.
      if (tag == kFormatExtensible && available >= kFmtExtensibleMinimum) {
        tag = static_cast<uint16_t>(le(b, body + 24, 2));
      }
      if (tag != kFormatPcm) {
        error = "WAV file is not integer PCM";
        return std::nullopt;
      }
      haveFormat = true;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      data = b.subspan(body, available);
      haveData = true;
    }
    // Chunk bodies are padded to an even length. A 3-byte chunk at 12 takes bytes 12..23, and the
    // next header starts at 24.
    at = body + size + (size & 1U);
    // When adding the size wraps size_t, the scan would otherwise restart at a lower offset.
    if (at < body) {
      break;  // size wrapped around
    }
  }
  if (!haveFormat || !haveData) {
    error = "WAV file lacks a format or data chunk";
    return std::nullopt;
  }
  if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || channels == 0 || rate == 0) {
    error = "WAV sample format not supported (8/16/24/32-bit, at least one channel)";
    return std::nullopt;
  }
  const std::size_t frameBytes = static_cast<std::size_t>(bits / 8) * channels;
  // A partial frame at the end is dropped: 16-bit stereo has 4-byte frames, so 10 data bytes give
  // 2 frames.
  const std::size_t frames = data.size() / frameBytes;
  PcmAudio audio;
  audio.rate = rate;
  audio.samples.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (unsigned c = 0; c < channels; ++c) {
      sum += sampleAt(data.data() + i * frameBytes + c * (bits / 8), bits);
    }
    audio.samples[i] = sum / static_cast<float>(channels);
  }
  return audio;
}

// Reads the whole file into memory in 64 KiB pieces, then parses it. Parse errors get the path as
// a prefix.
std::optional<PcmAudio> readWav(const std::string& path, std::string& error) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  auto audio = parseWav(bytes, error);
  if (!audio) {
    error = path + ": " + error;
  }
  return audio;
}

std::vector<uint8_t> toRecorderSamples(const PcmAudio& audio, unsigned rate) {
  std::vector<uint8_t> out;
  // Empty audio or a zero rate on either side gives no samples.
  if (audio.samples.empty() || audio.rate == 0 || rate == 0) {
    return out;
  }
  // Example: 48000 Hz down to 15500 Hz gives a step of about 3.097, so 1000 input samples give 322
  // output samples.
  const double step = static_cast<double>(audio.rate) / rate;
  const auto count = static_cast<std::size_t>(audio.samples.size() / step);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double pos = i * step;
    const auto k = static_cast<std::size_t>(pos);
    const double frac = pos - static_cast<double>(k);
    const float a = audio.samples[k];
    // The last input sample has no neighbour, so it is held rather than read past the end.
    const float b = k + 1 < audio.samples.size() ? audio.samples[k + 1] : a;
    const double v = a + (b - a) * frac;
    // Maps -1..1 to 1..255 with 0 at 128; values beyond the range are clamped to 0..255.
    out.push_back(static_cast<uint8_t>(std::clamp(std::lround(v * 127.0 + 128.0), 0L, 255L)));
  }
  return out;
}

AudioTrack AudioTrack::silence() {
  return AudioTrack{};
}

AudioTrack AudioTrack::tone(double hertz, unsigned rate) {
  AudioTrack t;
  t.kind_ = Kind::Tone;
  // The step is in cycles per sample: 1000 Hz at 15500 gives about 0.0645, and the phase stays in
  // 0..1.
  t.step_ = hertz / rate;
  return t;
}

AudioTrack AudioTrack::fromSamples(std::vector<uint8_t> samples) {
  AudioTrack t;
  t.kind_ = Kind::Samples;
  t.samples_ = std::move(samples);
  return t;
}

// Appends `count` samples to `out` without clearing it. A tone spans 32..224.
void AudioTrack::produce(std::size_t count, std::vector<uint8_t>& out) {
  constexpr double kToneAmplitude = 96.0;
  for (std::size_t i = 0; i < count; ++i) {
    switch (kind_) {
      case Kind::Silence:
        out.push_back(kSilence);
        break;
      case Kind::Tone:
        out.push_back(static_cast<uint8_t>(
            std::lround(128.0 + kToneAmplitude * std::sin(2 * std::numbers::pi * phase_))));
        phase_ = std::fmod(phase_ + step_, 1.0);
        break;
      case Kind::Samples:
        // After the stored samples run out, the track goes on with the recorder's silent value.
        out.push_back(position_ < samples_.size() ? samples_[position_++] : kSilence);
        break;
    }
  }
}

}  // namespace ostrel::mkrec
