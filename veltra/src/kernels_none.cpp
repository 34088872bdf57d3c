// Builds without vector kernels (anything but x86-64): the scalar kernels are the only set.
#include "veltra_kernels.h"

namespace veltra {

const WaveletKernels* sse2Kernels() {
  return nullptr;
}

const WaveletKernels* avx2Kernels() {
  return nullptr;
}

}  // namespace veltra
