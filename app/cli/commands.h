#pragma once
// The four commands of ostrel; each returns the program's exit status.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

struct ConvertOptions {
  std::string source;
  std::string result;
  std::string codec;     // empty: the preset "divx" where installed, else "dib"
  uint32_t quality = 0;  // 1..100; 0: the compressor's default
  bool addMark = false;
  std::string systemDir;
  bool assumeYes = false;
  bool quiet = false;
};

int runConvertCommand(const ConvertOptions& options);
int runInfoCommand(const std::string& source, const std::string& systemDir, bool json);
int runVerifyCommand(const std::vector<std::string>& files, bool json);
int runCodecsCommand();

}  // namespace ostrel
