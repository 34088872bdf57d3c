// Library loader seam, Windows: LoadLibraryA with the system's search order, GetProcAddress
// and FreeLibrary.
#include <windows.h>

#include "pipeline/decoder_binding.h"

namespace ostrel {

bool SharedLibrary::load(const std::string& fileName) {
  release();
  handle_ = reinterpret_cast<void*>(LoadLibraryA(fileName.c_str()));
  return handle_ != nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void SharedLibrary::release() {
  if (handle_ != nullptr) {
    FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
  }
}

const char* decoderLibraryFileName() {
  return "veltra.dll";
}

}  // namespace ostrel
