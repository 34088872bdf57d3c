// Trace channel: one diagnostic text line per event, sent to an external trace viewer
// when one is listening and silently dropped otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Tag carried in front of every trace line; identifies the message as a trace line.
inline constexpr uint32_t kTraceTag = 201527;
// A formatted line is cut to this many characters; the terminating zero follows.
inline constexpr size_t kTraceLineMax = 1023;
// Name under which the viewer listens ("IPCTrace").
inline constexpr const char* kTraceViewerName = "IPCTrace";

// Where trace lines go. The pipeline's modules take a TraceSink& so tests can record
// the lines; the program hands them a TraceChannel.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // Sends a finished, zero-terminated line. Returns non-zero when a viewer took it, 0 when
  // none is listening (not an error).
  virtual int traceText(const char* text) = 0;
  // Formats printf-style into a 1024-byte line (at most 1023 characters, longer results are
  // cut) and sends it through traceText.
  int traceFormat(const char* format, ...)
#if defined(__GNUC__) || defined(__clang__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
};

// The platform transport (one implementation per platform). Each call looks for the viewer
// anew, so a viewer started or closed during a run is picked up or dropped at once.
// POSIX: a datagram to the Unix socket "IPCTrace" (abstract name on Linux) holding the tag
// (32-bit little-endian), the text and its zero byte. The object owns one unbound socket.
class TraceChannel final : public TraceSink {
 public:
  TraceChannel();
  ~TraceChannel() override;
  TraceChannel(const TraceChannel&) = delete;
  TraceChannel& operator=(const TraceChannel&) = delete;

  int traceText(const char* text) override;

 private:
  intptr_t handle_ = -1;  // the platform's socket or window handle
};

// Free forms over a channel made for the one call (for code that owns no TraceSink).
int traceText(const char* text);
int traceFormat(const char* format, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Builds the bytes of one trace datagram: tag (little-endian), text, zero byte.
// Shared by the transports and by the viewer's tests.
size_t encodeTraceDatagram(const char* text, size_t textLength, unsigned char* out,
                           size_t outCapacity);

}  // namespace ostrel
