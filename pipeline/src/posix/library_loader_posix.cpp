// Library loader seam, POSIX: dlopen with the usual search (LD_LIBRARY_PATH, the program's
// RUNPATH, the system folders), dlsym and dlclose.
//
// A bare file name that the usual search does not find is tried once more in the folder of
// the program itself. The program's RUNPATH $ORIGIN normally finds it there already, but the
// dynamic loader applies a RUNPATH only to dlopen calls made from the object that carries
// it; when a runtime wraps dlopen (the address sanitizer does), the call comes from the
// wrapper and the program's RUNPATH is not consulted. Windows searches the program's folder
// first in any case.
#include <dlfcn.h>

#include "pipeline/decoder_binding.h"
#include "pipeline/program_folder.h"

namespace ostrel {

bool SharedLibrary::load(const std::string& fileName) {
  release();
  handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr && fileName.find('/') == std::string::npos) {
    const std::string folder = programFolder();
    if (!folder.empty()) {
      handle_ = dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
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

const char* decoderLibraryFileName() {
  return "libveltra.so";
}

}  // namespace ostrel
