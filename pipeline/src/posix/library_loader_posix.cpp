// Library loader seam, POSIX: dlopen with the usual search (LD_LIBRARY_PATH, the program's
// RUNPATH, the system folders), dlsym and dlclose.
#include <dlfcn.h>

#include "pipeline/decoder_binding.h"

namespace ostrel {

bool SharedLibrary::load(const std::string& fileName) {
  release();
  handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void SharedLibrary::release() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace ostrel
