// The viewer's end of the trace channel on POSIX: the private trace folder, the bound
// socket, and the sender's credentials of every datagram.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "pipeline/trace.h"
#include "pipeline/trace_viewer.h"

namespace ostrel {
namespace {

bool fillAddress(const std::string& path, sockaddr_un& address) {
  // Zeroing supplies the closing NUL, which is why a path as long as sun_path is refused.
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

// True when a viewer is listening on `path`: a socket file left by a dead viewer refuses
// the connection.
bool someoneListens(const sockaddr_un& address) {
  // Connecting a datagram socket succeeds only when a socket is bound at the path, so a leftover
  // file gives false.
  const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    return false;
  }
  const bool listening =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(probe);
  return listening;
}

}  // namespace

std::optional<TraceViewerSocket> TraceViewerSocket::open(const std::string& viewerName,
                                                         std::string& error) {
  const std::string folder = traceFolder();
  // An existing folder is accepted here and checked below like any other.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!isPrivateFolder(folder)) {
    error = folder + ": not a folder of this user that only this user may enter";
    return std::nullopt;
  }
  const std::string path = folder + "/" + viewerName;
  sockaddr_un address{};
  if (!fillAddress(path, address)) {
    error = path + ": name too long for a socket";
    return std::nullopt;
  }
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  // SO_PASSCRED makes the kernel attach the sender's credentials to every datagram, which receive
  // uses to filter lines by user.
  int on = 1;
#if defined(SO_PASSCRED)
  ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
#endif
  (void)on;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    struct stat info {};
    // Only EADDRINUSE on a socket file that nobody answers counts as stale; it is unlinked and the
    // bind is tried once more.
    const bool stale = errno == EADDRINUSE && ::lstat(path.c_str(), &info) == 0 &&
                       S_ISSOCK(info.st_mode) && !someoneListens(address);
    if (!stale || ::unlink(path.c_str()) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      // In the stale case, errno is the one left by the failed unlink or second bind.
      error = path + ": " + (stale ? std::strerror(errno) : "another viewer is listening");
      ::close(fd);
      return std::nullopt;
    }
  }
  return TraceViewerSocket(fd, path);
}

TraceViewerSocket::TraceViewerSocket(TraceViewerSocket&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // With -1, the moved-from object's destructor neither closes the socket nor unlinks the path.
  other.fd_ = -1;
}

TraceViewerSocket::~TraceViewerSocket() {
  // Removing the socket file keeps the next viewer from finding a stale one.
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
}

std::optional<ReceivedTraceLine> TraceViewerSocket::receive(int timeoutMs) {
  std::vector<unsigned char> datagram(sizeof(kTraceTag) + 65536);
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout or poll error ends the wait; every skipped datagram starts a new wait with the
    // full timeout.
    if (::poll(&p, 1, timeoutMs) <= 0) {
      return std::nullopt;
    }
    iovec data{datagram.data(), datagram.size()};
    alignas(cmsghdr) unsigned char control[256];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = ::recvmsg(fd_, &message, 0);
    if (got < 0) {
      return std::nullopt;
    }
    ReceivedTraceLine line;
    bool credentialsKnown = false;
#if defined(SCM_CREDENTIALS)
    // Without credentials, pid and uid keep their defaults and the line is still shown.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        ucred credentials{};
        std::memcpy(&credentials, CMSG_DATA(c), sizeof(credentials));
        line.pid = credentials.pid;
        line.uid = credentials.uid;
        credentialsKnown = true;
      }
    }
#endif
    if (credentialsKnown && line.uid != ::geteuid()) {
      continue;  // only this user's runs are shown
    }
    std::optional<TraceDatagram> decoded =
        decodeTraceDatagram(datagram.data(), static_cast<size_t>(got));
    // Datagrams that do not decode are skipped silently.
    if (!decoded) {
      continue;
    }
    line.text = std::move(decoded->text);
    line.droppedBefore = decoded->droppedBefore;
    return line;
  }
}

}  // namespace ostrel
