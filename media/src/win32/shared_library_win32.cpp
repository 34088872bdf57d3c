// Library loader seam, Windows: LoadLibraryA with the system's search order, GetProcAddress
// and FreeLibrary.
#include <windows.h>

#include "media/shared_library.h"

namespace ostrel {

// Any library already held is released before loading, so reloading never leaks a handle; on
// failure failure_ names the file and the Windows error code, and the handle stays null.
bool SharedLibrary::load(const std::string& fileName) {
  release();
  failure_.clear();
  handle_ = reinterpret_cast<void*>(LoadLibraryA(fileName.c_str()));
  if (handle_ == nullptr) {
    failure_ = fileName + " cannot be loaded (system error " + std::to_string(GetLastError()) + ")";
  }
  return handle_ != nullptr;
}

// Null both when nothing is loaded and when GetProcAddress finds no export of that name.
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

}  // namespace ostrel
