// The receiving end of the trace channel on POSIX, for the viewer (ostrel-trace) and the
// tests, and the rendezvous both ends share.
//
// The viewer's socket lives in the user's trace folder: $XDG_RUNTIME_DIR when it is set (a
// folder of the user's own that nobody else may enter), else /tmp/ostrel-trace-<uid>, made
// by the viewer with mode 0700. A sender sends only into a folder that belongs to it and
// that nobody else may enter, and the folder's permissions keep other users' processes
// out; the viewer also takes each sender's credentials from the kernel and shows the
// process of every line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// The user's trace folder (without a trailing separator).
std::string traceFolder();
// The viewer's socket for `viewerName` inside the trace folder.
std::string traceSocketPath(const std::string& viewerName);
// True when `folder` is a folder (not a link) owned by this process's user whose
// permissions let nobody else in.
bool isPrivateFolder(const std::string& folder);

struct ReceivedTraceLine {
  std::string text;
  uint32_t droppedBefore = 0;  // lines the sender dropped just before this one
  pid_t pid = 0;               // the sending process, from the kernel (0 when unknown)
  uid_t uid = 0;
};

// A bound viewer socket; closes and removes its socket file when destroyed.
class TraceViewerSocket {
 public:
  // Makes the trace folder when needed (0700) and binds `viewerName` in it. Fails, with the
  // reason in `error`, when the folder is not the user's private folder or a viewer of that
  // name is already listening; a socket file left by a viewer that died is replaced.
  static std::optional<TraceViewerSocket> open(const std::string& viewerName, std::string& error);

  TraceViewerSocket(TraceViewerSocket&& other) noexcept;
  TraceViewerSocket& operator=(TraceViewerSocket&&) = delete;
  TraceViewerSocket(const TraceViewerSocket&) = delete;
  TraceViewerSocket& operator=(const TraceViewerSocket&) = delete;
  ~TraceViewerSocket();

  int descriptor() const { return fd_; }
  const std::string& path() const { return path_; }
  // Waits up to `timeoutMs` for the next trace line; nothing on timeout or interruption.
  // Datagrams of other users and datagrams that are not trace lines are skipped.
  std::optional<ReceivedTraceLine> receive(int timeoutMs);

 private:
  TraceViewerSocket(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

}  // namespace ostrel
