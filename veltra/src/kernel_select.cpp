#include <atomic>

#include "veltra_kernels.h"

namespace veltra {
namespace {

struct Selection {
  const WaveletKernels* table;
  KernelSet set;
};

Selection bestAvailable() {
  if (const WaveletKernels* vector = avx2Kernels()) {
    return {vector, KernelSet::Avx2};
  }
  if (const WaveletKernels* vector = sse2Kernels()) {
    return {vector, KernelSet::Sse2};
  }
  return {&scalarKernels(), KernelSet::Scalar};
}

// The one piece of library-wide mutable state: which table the exports use. It is set
// at load and changed only by selectKernels (tests, benchmarks).
std::atomic<const WaveletKernels*> gActive{bestAvailable().table};
std::atomic<KernelSet> gActiveSet{bestAvailable().set};

}  // namespace

bool selectKernels(KernelSet set) {
  const WaveletKernels* table = nullptr;
  switch (set) {
    case KernelSet::Scalar:
      table = &scalarKernels();
      break;
    case KernelSet::Sse2:
      table = sse2Kernels();
      break;
    case KernelSet::Avx2:
      table = avx2Kernels();
      break;
  }
  if (table == nullptr) {
    return false;
  }
  gActive.store(table, std::memory_order_relaxed);
  gActiveSet.store(set, std::memory_order_relaxed);
  return true;
}

KernelSet activeKernels() {
  return gActiveSet.load(std::memory_order_relaxed);
}

const WaveletKernels& kernels() {
  return *gActive.load(std::memory_order_relaxed);
}

}  // namespace veltra
