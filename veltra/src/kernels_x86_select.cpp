// Whether the processor can run the AVX2 kernels: AVX2, and BMI2 and POPCNT for the AVX2 set's
// stream parser (x86-64 builds; compiled for the baseline instruction set, so it runs
// anywhere).
#include "veltra_kernels.h"

namespace veltra {

const WaveletKernels* avx2Kernels() {
  // The check may run while the library loads, before the compiler's own start-up code
  // has looked at the processor.
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                    __builtin_cpu_supports("popcnt");
  return avx2 ? &avx2KernelTable() : nullptr;
}

}  // namespace veltra
