// Library loader seam: one shared library loaded at run time (the decoder library, the AVI
// writer's module). POSIX: dlopen/dlsym/dlclose (shared_library_posix.cpp); Windows:
// LoadLibraryA/GetProcAddress/FreeLibrary (shared_library_win32.cpp).
#pragma once

#include <string>

namespace ostrel {

// The object owns the handle: release() and the destructor unload it.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { release(); }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library by file name with the platform's usual search (on Linux the
  // executable's RUNPATH $ORIGIN finds a copy beside the program). Any library held before
  // is released first. False when it cannot be loaded; failure() then says why.
  bool load(const std::string& fileName);
  // Address of an exported symbol, or nullptr when the library does not export it.
  void* symbol(const char* name) const;
  bool loaded() const { return handle_ != nullptr; }
  void release();
  // Why the last load failed, in the system's words (empty after a successful load).
  const std::string& failure() const { return failure_; }

 private:
  void* handle_ = nullptr;
  std::string failure_;
};

}  // namespace ostrel
