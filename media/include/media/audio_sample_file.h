// Narrow views of the temporary WAV file for the code that writes and re-times audio.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// What the recording reader needs: put samples at the file's current position.
// Returns false (and writes nothing) when there is no usable audio file.
class AudioAppender {
 public:
  virtual ~AudioAppender() = default;
  virtual bool append(const uint8_t* samples, size_t count) = 0;
};

// What the audio timing needs: a positioned, readable and rewritable file of samples.
// Positions are absolute byte offsets in the file (samples start at kWavSamplesStart).
// Every operation on a file that is not open fails harmlessly.
class AudioSampleFile : public AudioAppender {
 public:
  virtual bool isOpen() const = 0;
  virtual int64_t position() const = 0;  // -1 when not open
  virtual bool seek(int64_t offset) = 0;
  // Reads up to count bytes at the current position; returns how many were read.
  virtual size_t read(uint8_t* out, size_t count) = 0;
  // Writes count bytes at the current position (overwriting or extending the file).
  virtual bool write(const uint8_t* samples, size_t count) = 0;

  bool append(const uint8_t* samples, size_t count) override { return write(samples, count); }
};

}  // namespace ostrel
