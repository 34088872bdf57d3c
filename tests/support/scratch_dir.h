// A fresh folder under the system's temporary folder for one test, removed at its end.
// The name carries the test's name and a clock reading, so concurrent runs of the same
// tests (two build presets, two worktrees) never share files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace ostrel::testing {

class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = "ostrel_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                       std::to_string(stamp);
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests' names
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ostrel::testing
