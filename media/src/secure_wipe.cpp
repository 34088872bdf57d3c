#include "media/secure_wipe.h"

#include <cstring>

namespace ostrel {
namespace {

// Tells the compiler that the memory at `data` is read by something it cannot see, so the
// stores before it are not dead and cannot be removed.
inline void keepStores(void* data) {
#if defined(__GNUC__) || defined(__clang__)
  __asm__ __volatile__("" : : "r"(data) : "memory");
#else
  // Without inline assembly, read the memory back through a volatile pointer.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  (void)*bytes;
#endif
}

}  // namespace

void secureWipe(void* data, std::size_t size) {
  if (size == 0) {
    return;
  }
#if defined(__GNUC__) || defined(__clang__)
  std::memset(data, 0, size);
  keepStores(data);
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = 0;
  }
#endif
}

void secureOverwrite(void* data, const void* source, std::size_t size) {
  if (size == 0) {
    return;
  }
#if defined(__GNUC__) || defined(__clang__)
  std::memcpy(data, source, size);
  keepStores(data);
#else
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = from[i];
  }
#endif
}

}  // namespace ostrel
