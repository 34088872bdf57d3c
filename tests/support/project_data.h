#pragma once
// What the tests take from the project itself: the data folder (the stop images and the stamp
// mask the programs ship) and ostrel-mkrec, built beside the tests, which makes a recording
// together with the pictures a converter must show for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ostrel::testing {

inline const std::string kDataFolder = std::string(OSTREL_SOURCE_DIR) + "/data/";
inline const std::string kMaskPath = kDataFolder + "mask.bmp";

// Makes `recording` with the ostrel-mkrec `options` and writes to `recon` the pictures a
// converter shows, one after the other, bottom line first. A failed run fails the test.
inline void makeRecordingAndPictures(const std::filesystem::path& recording,
                                     const std::string& options,
                                     const std::filesystem::path& recon) {
  const std::string command = std::string(OSTREL_BIN_DIR) + "/ostrel-mkrec " + recording.string() +
                              " " + options + " --recon " + recon.string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace ostrel::testing
