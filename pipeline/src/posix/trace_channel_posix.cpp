// Trace transport on POSIX: one datagram per line to the viewer's Unix socket in the user's
// trace folder. The channel owns one unbound, non-blocking datagram socket and addresses
// the viewer anew on every send, so a viewer that starts or stops during a run is picked
// up or dropped at once. A send never waits: when the viewer's queue is full the line is
// dropped and counted, and the count goes with the next line that arrives.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pipeline/trace.h"
#include "pipeline/trace_viewer.h"

namespace ostrel {
namespace {

int openSocket() {
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
  return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return fd;
#endif
}

#if defined(MSG_DONTWAIT)
constexpr int kSendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // the socket itself is non-blocking
#endif

// How long a closing channel tries to tell the viewer about lines it lost: at most ten
// pauses of 10 ms.
constexpr int kFinalReportAttempts = 10;
constexpr useconds_t kFinalReportPauseUs = 10000;

// After a send finds nobody listening, the channel asks again only this much later.
constexpr int64_t kQuietAfterNoViewerNs = 100'000'000;

int64_t steadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string traceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return runtime;
  }
  return "/tmp/ostrel-trace-" + std::to_string(::geteuid());
}

std::string traceSocketPath(const std::string& viewerName) {
  return traceFolder() + "/" + viewerName;
}

bool isPrivateFolder(const std::string& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

TraceChannel::TraceChannel() : TraceChannel(kTraceViewerName) {}

TraceChannel::TraceChannel(std::string viewerName)
    : handle_(openSocket()),
      viewerName_(std::move(viewerName)),
      folder_(traceFolder()),
      socketPath_(folder_ + "/" + viewerName_) {}

TraceChannel::~TraceChannel() {
  if (handle_ < 0) {
    return;
  }
  // Lines lost at the end of a run would otherwise go unreported: an empty line carries
  // the count, tried for a moment while the viewer catches up.
  for (int attempt = 0; dropped_ != 0 && attempt < kFinalReportAttempts; ++attempt) {
    const uint32_t lost = dropped_;
    if (traceText("") == 1 || dropped_ == lost) {
      break;  // delivered, or nobody listens any more
    }
    dropped_ = lost;
    ::usleep(kFinalReportPauseUs);
  }
  ::close(static_cast<int>(handle_));
}

int TraceChannel::traceText(const char* text) {
  if (handle_ < 0 || text == nullptr) {
    return 0;
  }
  const int64_t now = steadyNanoseconds();
  if (now < quietUntilNs_) {
    return 0;  // nobody listened a moment ago
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath_.size() >= sizeof(address.sun_path)) {
    return 0;
  }
  // Once the folder was found to be the user's own, nobody else can take it away.
  if (!folderTrusted_) {
    folderTrusted_ = isPrivateFolder(folder_);
    if (!folderTrusted_) {
      quietUntilNs_ = now + kQuietAfterNoViewerNs;
      return 0;
    }
  }
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size());

  const size_t length = std::strlen(text);
  // Short lines stay on the stack.
  unsigned char small[sizeof(kTraceTag) + kTraceLineMax + 1 + sizeof(uint32_t)];
  std::vector<unsigned char> large;
  unsigned char* datagram = small;
  size_t capacity = sizeof(small);
  const size_t needed = sizeof(kTraceTag) + length + 1 + sizeof(uint32_t);
  if (needed > capacity) {
    large.resize(needed);
    datagram = large.data();
    capacity = large.size();
  }
  const size_t size = encodeTraceDatagram(text, length, dropped_, datagram, capacity);
  const ssize_t sent = ::sendto(static_cast<int>(handle_), datagram, size, kSendFlags,
                                reinterpret_cast<const sockaddr*>(&address),
                                static_cast<socklen_t>(sizeof(address)));
  if (sent == static_cast<ssize_t>(size)) {
    dropped_ = 0;
    return 1;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
    ++dropped_;  // the viewer cannot take the line at once: it is lost, and counted
  } else {
    quietUntilNs_ = now + kQuietAfterNoViewerNs;  // nobody listens
  }
  return 0;
}

}  // namespace ostrel
