/*
 * Wraps the CRT's 64-bit _fseeki64 and _ftelli64, so file offsets beyond 32 bits work.
 */
#include "../file_offset.h"

namespace ostrel::fileoffset {

bool seek(std::FILE* file, int64_t offset, int whence) {
  return _fseeki64(file, offset, whence) == 0;
}

int64_t tell(std::FILE* file) {
  return _ftelli64(file);
}

}  // namespace ostrel::fileoffset
