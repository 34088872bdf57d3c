/*
 * Seeks and tells on a stdio file through fseeko and ftello, so offsets are 64-bit.
 */
#include <sys/types.h>

#include <limits>

#include "../file_offset.h"

namespace ostrel::fileoffset {

static_assert(std::numeric_limits<off_t>::digits >= 63, "file offsets must be 64-bit");

bool seek(std::FILE* file, int64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

// On failure, ftello's -1 comes back unchanged.
int64_t tell(std::FILE* file) {
  return static_cast<int64_t>(ftello(file));
}

}  // namespace ostrel::fileoffset
