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

struct SheetCommandOptions {
  std::string source;
  std::string sheet;  // the PNG file to make
  std::string every;  // empty: about 48 pictures over the recording
  uint32_t columns = 6;
  uint32_t width = 1200;
  std::string systemDir;
};

struct StillCommandOptions {
  std::string source;
  std::string still;     // the PNG file to make
  std::string at;        // HH:MM:SS or HH:MM:SS.ff
  uint32_t section = 0;  // 1-based; 0: the first section that holds the time
  bool mark = false;
  std::string systemDir;
};

int runSheetCommand(const SheetCommandOptions& options);
int runStillCommand(const StillCommandOptions& options);
// The folder of the system files: --system-dir, else found as convert finds it.
std::string commandStartFolder(const std::string& systemDir);

}  // namespace ostrel
