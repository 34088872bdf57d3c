// PNG files: pixels and text chunks read back by the PNG library, names of any language, and
// nothing left behind when the file cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/png_file.h"
#include "support/png_read_back.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Lists only the folder's direct entries, in the iterator's order. The tests compare against
// one-name lists, so the order does not matter.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(PngFile, PixelsAndTextsReadBack) {
  // The test is skipped, not failed, when this build cannot write PNG files.
  if (!pngWritingAvailable()) {
    GTEST_SKIP() << "this build writes no PNG files";
  }
  const testing::ScratchDir dir;
  RgbPicture picture(3, 2);
  // The cast wraps each value modulo 256, so i = 7 gives 259 → 3. Neighbouring bytes always
  // differ, which makes swapped channels or rows show in the comparison.
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = static_cast<uint8_t>(i * 37);
  }
  const std::string source = "Gärten \xE2\x9C\x93 record.bin";  // UTF-8 beyond Latin-1
  const std::string path = (dir.path() / "still.png").string();
  std::string error;
  ASSERT_TRUE(
      writePngFile(path, picture, {{"Source", source}, {"Recording time", "10:15:30.04"}}, error))
      << error;
  const testing::PngReadBack back = testing::readPng(path);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.width, 3u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.rgb, picture.pixels);
  EXPECT_EQ(back.texts.at("Source"), source);
  EXPECT_EQ(back.texts.at("Recording time"), "10:15:30.04");
  // A successful write leaves exactly the named file and no helper or partial file beside it.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"still.png"});
}

TEST(PngFile, FailureLeavesNothingBehind) {
  if (!pngWritingAvailable()) {
    GTEST_SKIP() << "this build writes no PNG files";
  }
  const testing::ScratchDir dir;
  const RgbPicture picture(2, 2);
  // A folder with the target's name makes the second path unwritable. The first path fails because
  // its parent folder does not exist.
  fs::create_directory(dir.path() / "taken.png");
  for (const fs::path& path : {dir.path() / "missing" / "a.png", dir.path() / "taken.png"}) {
    std::string error;
    EXPECT_FALSE(writePngFile(path.string(), picture, {}, error)) << path;
    EXPECT_FALSE(error.empty());
  }
  // After both failures only the folder made by the test remains.
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken.png"});
  std::string error;
  // A default-constructed, empty picture is refused as well. Only the return value is checked
  // here.
  EXPECT_FALSE(writePngFile((dir.path() / "empty.png").string(), RgbPicture{}, {}, error));
}

}  // namespace
}  // namespace ostrel
