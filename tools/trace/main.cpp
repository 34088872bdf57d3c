// ostrel-trace: shows the pipeline's trace lines as they arrive.
//
//   ostrel-trace [--filter REGEX] [--name NAME]
//
// Listens on the trace channel "IPCTrace" (or NAME) in the user's trace folder, so only this
// user's runs reach it, and prints one line per message: wall-clock time (HH:MM:SS.mmm),
// milliseconds since the viewer started, the sending process, and the text. Control
// characters in the text (the pipeline's lines carry "\n") are shown escaped ("\n", "\r",
// "\t", "\xNN"), so every message stays on one line. A sender never waits for the viewer;
// lines it had to drop because the viewer fell behind are reported as "(N lines lost)".
// Ctrl-C ends the viewer.
#include <signal.h>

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
#include "pipeline/trace_viewer.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
  stopRequested = 1;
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
               "usage: %s [--filter REGEX] [--name NAME]\n"
               "Shows the trace lines of the Ostrel pipeline as they arrive.\n"
               "  --filter REGEX  show only lines in which REGEX matches (ECMAScript syntax)\n"
               "  --name NAME     listen under NAME instead of \"%s\"\n",
               program, ostrel::kTraceViewerName);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::regex> filter;
  std::string name = ostrel::kTraceViewerName;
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
    if (arg == "--name" && i + 1 < argc && std::strchr(argv[i + 1], '/') == nullptr) {
      name = argv[++i];
      continue;
    }
    return usage(argv[0], 2);
  }

  std::string error;
  std::optional<ostrel::TraceViewerSocket> viewer = ostrel::TraceViewerSocket::open(name, error);
  if (!viewer) {
    std::fprintf(stderr, "%s: cannot listen on \"%s\": %s\n", argv[0], name.c_str(), error.c_str());
    return 1;
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  std::fprintf(stderr, "listening on \"%s\"; Ctrl-C ends\n", viewer->path().c_str());
  const auto started = std::chrono::steady_clock::now();
  while (!stopRequested) {
    const std::optional<ostrel::ReceivedTraceLine> line = viewer->receive(250);
    if (!line) {
      continue;  // timeout, or a signal: the loop condition decides
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    if (line->droppedBefore != 0) {
      std::printf("%s %10lld  [%ld] (%u lines lost)\n", clockTime().c_str(),
                  static_cast<long long>(elapsed), static_cast<long>(line->pid),
                  line->droppedBefore);
    }
    // An empty line only carries the count of a sender that closed.
    if ((line->text.empty() && line->droppedBefore != 0) ||
        (filter && !std::regex_search(line->text, *filter))) {
      std::fflush(stdout);
      continue;
    }
    std::printf("%s %10lld  [%ld] %s\n", clockTime().c_str(), static_cast<long long>(elapsed),
                static_cast<long>(line->pid), escaped(line->text).c_str());
    std::fflush(stdout);
  }
  return 0;
}
