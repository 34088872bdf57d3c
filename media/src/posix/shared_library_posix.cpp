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

#include "media/program_folder.h"
#include "media/shared_library.h"

namespace ostrel {
namespace {

std::string lastLoaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "cannot be loaded";
}

}  // namespace

bool SharedLibrary::load(const std::string& fileName) {
  release();
  failure_.clear();
  handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // The first search's reason: a library that was found but cannot be loaded says so
    // here, and a bare name missing everywhere says "No such file or directory".
    failure_ = lastLoaderError();
  }
  if (handle_ == nullptr && fileName.find('/') == std::string::npos) {
    const std::string folder = programFolder();
    if (!folder.empty()) {
      handle_ = dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle_ != nullptr) {
        failure_.clear();
      }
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

}  // namespace ostrel
