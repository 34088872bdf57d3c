// A C stream that closes itself: the one owning file handle of the modules that read and
// write through <cstdio>.
#pragma once

#include <cstdio>
#include <memory>

namespace ostrel {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen into an owning handle; empty when the file cannot be opened.
inline OwnedFile openFile(const char* path, const char* mode) {
  return OwnedFile(std::fopen(path, mode));
}

}  // namespace ostrel
