// The AVI writer module: the file name and the entry table through which the programs reach
// the libav backend that lives in it (avi_module_entry.cpp makes the table, the loader in
// avi_module_loader_posix.cpp opens the module on first use and forwards to it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../avi_backend.h"

namespace ostrel {

// Raised whenever the table or the backend's interface changes, so that a module left from
// another build is refused instead of called wrongly.
constexpr std::uint32_t kAviModuleVersion = 1;

struct AviModuleEntries {
  std::uint32_t version = 0;
  bool (*acceptsPicture)(const Bitmap24& picture) = nullptr;
  bool (*compressorAvailable)(const FourCc& handler) = nullptr;
  std::unique_ptr<AviBackend> (*openAviBackend)(WorkFile& output, const std::string& folder,
                                                const std::string& finalName, int& error) = nullptr;
};

// The module's file, found beside the program (its RUNPATH) or in the installed layout's
// private library folder.
constexpr const char* kAviModuleFileName = "libostrel_avi.so";
// The one symbol the module exports: `const AviModuleEntries* ostrel_avi_module_entries()`.
constexpr const char* kAviModuleEntryName = "ostrel_avi_module_entries";
using AviModuleEntryFn = const AviModuleEntries* (*)();

}  // namespace ostrel
