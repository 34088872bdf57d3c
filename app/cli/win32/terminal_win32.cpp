// The command line's terminal and signal calls on Windows, which has no signal for a
// closed terminal nor for a file-size limit.
#include <io.h>

#include <cstdio>

#include "../terminal.h"

namespace ostrel {

bool stdinIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

bool stderrIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

void writeToStderrFromSignal(const char* text, std::size_t size) {
  _write(2, text, static_cast<unsigned>(size));
}

void catchMoreInterrupts(void (*)(int)) {}

void releaseMoreInterrupts() {}

}  // namespace ostrel
