#pragma once
// The command line's few calls that differ between platforms: whether a standard stream is
// a terminal, writing a notice from a signal handler, and the signals beyond Ctrl-C and
// SIGTERM that the platform has. One file per platform (posix/, win32/) supplies them.

#include <cstddef>

namespace ostrel {

bool stdinIsTerminal();
bool stderrIsTerminal();

// Writes `size` bytes to standard error with one call that is safe inside a signal handler.
void writeToStderrFromSignal(const char* text, std::size_t size);

// Where the platform has them: a closed terminal goes to `handler` as Ctrl-C does, and a
// file-size limit arrives as a write error on the file concerned instead of killing the
// program without a word. `releaseMoreInterrupts` gives them back to their defaults (the
// file-size limit stays ignored).
void catchMoreInterrupts(void (*handler)(int));
void releaseMoreInterrupts();

}  // namespace ostrel
