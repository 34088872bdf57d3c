// Overwriting secrets in a way the optimiser cannot remove as a dead store.
#pragma once

#include <cstddef>

namespace ostrel {

// Sets `size` bytes at `data` to zero.
void secureWipe(void* data, std::size_t size);
// Copies `size` bytes from `source` over `data` (used to put back public initial values).
void secureOverwrite(void* data, const void* source, std::size_t size);

}  // namespace ostrel
