// Trace transport on POSIX: one datagram per line to the Unix socket "IPCTrace" (an
// abstract name on Linux, a path in the temporary folder elsewhere). The channel owns one
// unbound datagram socket and addresses the viewer anew on every send, so nothing about
// the viewer is remembered between lines; without a listener the send fails and 0 is
// returned.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "pipeline/trace.h"

namespace ostrel {
namespace {

socklen_t viewerAddress(sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  const size_t nameLength = std::strlen(kTraceViewerName);
#if defined(__linux__)
  // Abstract namespace: a leading zero byte, no file in the file system.
  std::memcpy(address.sun_path + 1, kTraceViewerName, nameLength);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + nameLength);
#else
  const char* folder = "/tmp/";
  std::memcpy(address.sun_path, folder, std::strlen(folder));
  std::memcpy(address.sun_path + std::strlen(folder), kTraceViewerName, nameLength);
  return static_cast<socklen_t>(sizeof(address));
#endif
}

int openSocket() {
#if defined(SOCK_CLOEXEC)
  return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
#else
  return ::socket(AF_UNIX, SOCK_DGRAM, 0);
#endif
}

}  // namespace

TraceChannel::TraceChannel() : handle_(openSocket()) {}

TraceChannel::~TraceChannel() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
  }
}

int TraceChannel::traceText(const char* text) {
  if (handle_ < 0 || text == nullptr) {
    return 0;
  }
  const size_t length = std::strlen(text);
  // Tag, text and zero byte in one datagram; short lines stay on the stack.
  unsigned char small[sizeof(kTraceTag) + kTraceLineMax + 1];
  std::vector<unsigned char> large;
  unsigned char* datagram = small;
  size_t capacity = sizeof(small);
  if (sizeof(kTraceTag) + length + 1 > capacity) {
    large.resize(sizeof(kTraceTag) + length + 1);
    datagram = large.data();
    capacity = large.size();
  }
  const size_t size = encodeTraceDatagram(text, length, datagram, capacity);
  sockaddr_un address;
  const socklen_t addressLength = viewerAddress(address);
  const ssize_t sent = ::sendto(static_cast<int>(handle_), datagram, size, 0,
                                reinterpret_cast<const sockaddr*>(&address), addressLength);
  return sent == static_cast<ssize_t>(size) ? 1 : 0;
}

}  // namespace ostrel
