// 64-bit positioning of C streams (the platform's calls differ in name only).
#pragma once

#include <cstdint>
#include <cstdio>

namespace ostrel::fileoffset {

// Returns true on success.
bool seek(std::FILE* file, int64_t offset, int whence);
// Returns -1 on failure.
int64_t tell(std::FILE* file);

}  // namespace ostrel::fileoffset
