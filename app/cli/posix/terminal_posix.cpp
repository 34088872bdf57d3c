// The command line's terminal and signal calls on POSIX.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "../terminal.h"

namespace ostrel {

bool stdinIsTerminal() {
  return ::isatty(STDIN_FILENO) != 0;
}

bool stderrIsTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

void writeToStderrFromSignal(const char* text, std::size_t size) {
  // Storing write's result in a [[maybe_unused]] variable keeps a declared unused-result warning
  // quiet; nothing is done with a short or failed write.
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, size);
}

void catchMoreInterrupts(void (*handler)(int)) {
  std::signal(SIGHUP, handler);
  // With SIGXFSZ ignored, a write past the file-size limit fails on that file instead of ending
  // the process.
  std::signal(SIGXFSZ, SIG_IGN);
}

void releaseMoreInterrupts() {
  std::signal(SIGHUP, SIG_DFL);
}

}  // namespace ostrel
