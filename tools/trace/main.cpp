// ostrel-trace: shows the pipeline's trace lines as they arrive.
//
//   ostrel-trace [--filter REGEX]
//
// Binds the datagram socket "IPCTrace" (abstract name on Linux) and prints one line per
// message: wall-clock time (HH:MM:SS.mmm), milliseconds since the viewer started, and the
// text. Control characters in the text (the pipeline's lines carry "\n") are shown escaped
// ("\n", "\r", "\t", "\xNN"), so every message stays on one line. Ctrl-C ends the viewer.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "pipeline/trace.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
  stopRequested = 1;
}

// The text of a trace datagram (tag, text, zero byte), or nothing for any other datagram.
std::optional<std::string> traceLineOf(const unsigned char* data, size_t size) {
  if (size < sizeof(uint32_t) + 1) {
    return std::nullopt;
  }
  const uint32_t tag = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                       (static_cast<uint32_t>(data[2]) << 16) |
                       (static_cast<uint32_t>(data[3]) << 24);
  if (tag != ostrel::kTraceTag) {
    return std::nullopt;
  }
  const char* text = reinterpret_cast<const char*>(data + sizeof(uint32_t));
  const size_t limit = size - sizeof(uint32_t);
  return std::string(text, strnlen(text, limit));
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string clockTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));
  return text;
}

int usage(const char* program, int status) {
  std::fprintf(status == 0 ? stdout : stderr,
               "usage: %s [--filter REGEX]\n"
               "Shows the trace lines of the Ostrel pipeline as they arrive.\n"
               "  --filter REGEX  show only lines in which REGEX matches (ECMAScript syntax)\n",
               program);
  return status;
}

int bindViewer() {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t n = std::strlen(ostrel::kTraceViewerName);
#if defined(__linux__)
  std::memcpy(address.sun_path + 1, ostrel::kTraceViewerName, n);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
#else
  const std::string path = std::string("/tmp/") + ostrel::kTraceViewerName;
  ::unlink(path.c_str());
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const auto length = static_cast<socklen_t>(sizeof(address));
#endif
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::regex> filter;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return usage(argv[0], 0);
    }
    if (arg == "--filter" && i + 1 < argc) {
      try {
        filter.emplace(argv[++i]);
      } catch (const std::regex_error& e) {
        std::fprintf(stderr, "%s: bad --filter expression: %s\n", argv[0], e.what());
        return 2;
      }
      continue;
    }
    return usage(argv[0], 2);
  }

  const int fd = bindViewer();
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot listen on \"%s\": %s (is another viewer running?)\n", argv[0],
                 ostrel::kTraceViewerName, std::strerror(errno));
    return 1;
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  std::fprintf(stderr, "listening on \"%s\"; Ctrl-C ends\n", ostrel::kTraceViewerName);
  const auto started = std::chrono::steady_clock::now();
  std::vector<unsigned char> datagram(65536);
  while (!stopRequested) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 250);
    if (ready <= 0) {
      continue;  // timeout, or a signal: the loop condition decides
    }
    const ssize_t got = ::recv(fd, datagram.data(), datagram.size(), 0);
    if (got <= 0) {
      continue;
    }
    const std::optional<std::string> line = traceLineOf(datagram.data(), static_cast<size_t>(got));
    if (!line || (filter && !std::regex_search(*line, *filter))) {
      continue;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    std::printf("%s %10lld  %s\n", clockTime().c_str(), static_cast<long long>(elapsed),
                escaped(*line).c_str());
    std::fflush(stdout);
  }
  ::close(fd);
#if !defined(__linux__)
  ::unlink((std::string("/tmp/") + ostrel::kTraceViewerName).c_str());
#endif
  return 0;
}
