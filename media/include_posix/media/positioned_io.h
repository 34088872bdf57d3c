#pragma once
// Whole positioned reads and writes on a POSIX descriptor: pread(2) and pwrite(2) may move
// fewer bytes than asked or be interrupted by a signal, and are then called again for the
// rest. Used by the work files and the exclusive localisation file.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace ostrel {

// Moves `size` bytes with `transfer(done)`, one pread or pwrite of the bytes from `done` on,
// calling it again after an interruption, until all are moved or a call moves none (the end
// of the file for a read). `done` counts the bytes moved; the result is 0, or the errno of
// the call that failed.
template <typename Transfer>
int transferWhole(std::size_t size, std::size_t& done, const Transfer& transfer) {
  done = 0;
  while (done < size) {
    const ssize_t n = transfer(done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace ostrel
