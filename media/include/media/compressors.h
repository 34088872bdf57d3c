// The video compressors the AVI writer knows, by handler code and by command-line name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/avi_output.h"

namespace ostrel {

struct CompressorInfo {
  FourCc handler{};
  std::string name;         // command-line name: lower case, no padding blank ("dib", "divx")
  std::string description;  // one line for listings
  bool available = false;   // the installed libraries can produce it
};

// Every compressor the writer knows, in a fixed order ("DIB " first, then "divx"), each
// marked with whether this machine's libraries have it. Provided by the platform backend.
std::vector<CompressorInfo> knownCompressors();

// The compressor a conversion takes when none is named: the preset "divx" where this
// machine can produce it, else the uncompressed one ("DIB "), which every machine has.
struct DefaultCompressor {
  FourCc handler{};
  bool presetMissing = false;  // the preset is not installed; the uncompressed one stands in
};
DefaultCompressor chooseDefaultCompressor(const std::vector<CompressorInfo>& known);

// The handler code for a command-line name, compared without regard to case and without
// the padding blank ("dib" and "DIB" give "DIB "); nullopt for a name the writer does not
// know.
std::optional<FourCc> parseCompressorName(std::string_view name);

// The command-line name of a handler code ("DIB " gives "dib").
std::string compressorName(const FourCc& handler);

// Whether two handler codes name the same compressor: case does not matter, and an all-zero
// code means "DIB ".
bool sameHandler(const FourCc& a, const FourCc& b);

}  // namespace ostrel
