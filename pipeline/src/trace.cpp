// Portable half of the trace channel: line formatting and the datagram layout.
#include "pipeline/trace.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ostrel {
namespace {

// Formats into a cleared 1024-byte line; vsnprintf cuts longer results at 1023 characters.
int sendFormatted(TraceSink& sink, const char* format, va_list args) {
  std::array<char, kTraceLineMax + 1> line{};
  std::vsnprintf(line.data(), line.size(), format, args);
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

size_t encodeTraceDatagram(const char* text, size_t textLength, unsigned char* out,
                           size_t outCapacity) {
  const size_t total = sizeof(kTraceTag) + textLength + 1;
  if (total > outCapacity) {
    return 0;
  }
  for (size_t i = 0; i < sizeof(kTraceTag); ++i) {
    out[i] = static_cast<unsigned char>((kTraceTag >> (8 * i)) & 0xFF);
  }
  std::memcpy(out + sizeof(kTraceTag), text, textLength);
  out[total - 1] = 0;
  return total;
}

}  // namespace ostrel
