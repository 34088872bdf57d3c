// Trace channel: one diagnostic text line per event, sent to an external trace viewer
// when one is listening and silently dropped otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
// anew, so a viewer started or closed during a run is picked up or dropped at once. A send
// never waits for the viewer: a line it cannot take at once is dropped and counted, and the
// count travels with the next line that arrives, so the viewer can say how many were lost.
// POSIX: a datagram (see encodeTraceDatagram) to the Unix socket `viewerName` inside the
// user's own trace folder (traceFolder), sent only when that folder belongs to the user and
// nobody else may enter it, so lines never reach another user's viewer. When nobody
// listens, the lines of the next 100 ms are dropped without asking again: a viewer that
// starts during a run gets its lines from then on, and a run without a viewer pays next to
// nothing for its trace lines.
// Windows: WM_COPYDATA to the top-level window titled `viewerName`, abandoned when the
// window does not answer at once.
class TraceChannel final : public TraceSink {
 public:
  TraceChannel();  // the viewer's usual name, kTraceViewerName
  // Another name: tests use their own, so they never meet a viewer that is really running.
  explicit TraceChannel(std::string viewerName);
  ~TraceChannel() override;
  TraceChannel(const TraceChannel&) = delete;
  TraceChannel& operator=(const TraceChannel&) = delete;

  int traceText(const char* text) override;
  // Lines dropped since the last line the viewer took.
  uint32_t droppedLines() const { return dropped_; }

 private:
  intptr_t handle_ = -1;  // the platform's socket (unused on Windows)
  std::string viewerName_;
  std::string folder_;      // the trace folder, fixed when the channel is made (POSIX)
  std::string socketPath_;  // the viewer's socket in it (POSIX)
  uint32_t dropped_ = 0;
  bool folderTrusted_ = false;  // the trace folder was found to be the user's own
  int64_t quietUntilNs_ = 0;    // steady-clock time before which nobody is asked (POSIX)
};

// Free forms over a channel made for the one call (for code that owns no TraceSink).
int traceText(const char* text);
int traceFormat(const char* format, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Builds the bytes of one trace datagram: tag (32-bit little-endian), text, zero byte, then
// the number of lines dropped just before this one (32-bit little-endian). A reader that
// knows only the first three fields reads the text up to its zero byte and is not
// disturbed. Returns the size, 0 when `outCapacity` is too small. Shared by the transports
// and the viewer.
size_t encodeTraceDatagram(const char* text, size_t textLength, uint32_t droppedBefore,
                           unsigned char* out, size_t outCapacity);

struct TraceDatagram {
  std::string text;
  uint32_t droppedBefore = 0;  // 0 also when the sender did not say
};
// The fields of a trace datagram; nothing when the tag is not the trace tag.
std::optional<TraceDatagram> decodeTraceDatagram(const unsigned char* data, size_t size);

}  // namespace ostrel
