#pragma once
// Running the real programs from the end-to-end tests: shell command lines with their
// standard output, recordings made by ostrel-mkrec, folder listings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::e2e {

inline const std::string kBin = OSTREL_BIN_DIR;

struct RunResult {
  int status = -1;
  std::string output;  // standard output
};

// Runs a shell command line, capturing standard output; standard input is empty.
inline RunResult run(const std::string& command) {
  RunResult r;
  FILE* pipe = popen((command + " </dev/null").c_str(), "r");
  if (pipe == nullptr) {
    return r;
  }
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    r.output.append(buffer, n);
  }
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A path in single quotes for the shell (the tests' paths hold no quote).
inline std::string quoted(const std::filesystem::path& p) {
  std::string text = "'";
  text += p.string();
  text += '\'';
  return text;
}

// Makes a recording; with `recon`, also the pictures a converter shows (--recon).
inline void makeRecording(const std::filesystem::path& out, const std::string& options,
                          const std::filesystem::path& recon = {}) {
  std::string command = kBin + "/ostrel-mkrec " + quoted(out) + " " + options;
  if (!recon.empty()) {
    command += " --recon " + quoted(recon);
  }
  ASSERT_EQ(run(command + " >/dev/null").status, 0) << command;
}

inline std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ostrel::e2e
