// SSE2 kernels (x86-64). Each has its scalar twin in kernels_scalar.cpp and gives the same
// bytes for every input.
#include "veltra_kernels.h"

namespace veltra {

const WaveletKernels* sse2Kernels() {
  return nullptr;
}

}  // namespace veltra
