// Portable half of the trace channel: line formatting and the datagram layout.
#include "pipeline/trace.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "media/little_endian.h"

namespace ostrel {
namespace {

// Formats into a cleared 1024-byte line; vsnprintf cuts longer results at 1023 characters.
int sendFormatted(TraceSink& sink, const char* format, va_list args) {
  std::array<char, kTraceLineMax + 1> line{};
  std::vsnprintf(line.data(), line.size(), format, args);
  // The result is whatever the sink's traceText returns; a cut line is sent without any sign of
  // the cut.
  return sink.traceText(line.data());
}

}  // namespace

int TraceSink::traceFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int sent = sendFormatted(*this, format, args);
  va_end(args);
  return sent;
}

int traceText(const char* text) {
  // A channel is built for this one call and goes out of scope after it.
  TraceChannel channel;
  return channel.traceText(text);
}

int traceFormat(const char* format, ...) {
  TraceChannel channel;
  va_list args;
  va_start(args, format);
  const int sent = sendFormatted(channel, format, args);
  va_end(args);
  return sent;
}

namespace {}  // namespace

size_t encodeTraceDatagram(const char* text, size_t textLength, uint32_t droppedBefore,
                           unsigned char* out, size_t outCapacity) {
  // Layout: the tag in little-endian order, the text bytes, one zero byte, then droppedBefore as 4
  // little-endian bytes; text "ab" takes the tag's size plus 2 + 1 + 4 bytes.
  const size_t total = sizeof(kTraceTag) + textLength + 1 + sizeof(droppedBefore);
  // A buffer too small for the whole datagram gets nothing written and 0 returned.
  if (total > outCapacity) {
    return 0;
  }
  storeLittleEndian(out, kTraceTag);
  std::memcpy(out + sizeof(kTraceTag), text, textLength);
  out[sizeof(kTraceTag) + textLength] = 0;
  storeLittleEndian(out + sizeof(kTraceTag) + textLength + 1, droppedBefore);
  return total;
}

std::optional<TraceDatagram> decodeTraceDatagram(const unsigned char* data, size_t size) {
  // A datagram must hold at least the tag and one byte, and its first 32 bits must equal the tag.
  if (size < sizeof(kTraceTag) + 1 || loadLittleEndian<uint32_t>(data) != kTraceTag) {
    return std::nullopt;
  }
  const char* text = reinterpret_cast<const char*>(data + sizeof(kTraceTag));
  const size_t limit = size - sizeof(kTraceTag);
  TraceDatagram datagram;
  // strnlen is bounded by the bytes after the tag, so text with no zero byte stops at the
  // datagram's end.
  datagram.text.assign(text, strnlen(text, limit));
  const size_t after = sizeof(kTraceTag) + datagram.text.size() + 1;
  // The dropped count is read only when 4 bytes follow the zero byte; text that runs to the end
  // gives after = size + 1, so the count keeps its default.
  if (size >= after + sizeof(uint32_t)) {
    datagram.droppedBefore = loadLittleEndian<uint32_t>(data + after);
  }
  return datagram;
}

}  // namespace ostrel
