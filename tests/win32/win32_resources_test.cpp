// The resources of ostrel_decoder.exe as Windows reads them (run under wine64): the version
// information carries the version that the main dialog's caption shows, the program icon
// comes in the sizes of the caption, the taskbar and the file views, and the manifest asks
// for the themed common controls and for DPI awareness.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kProgram = std::string(OSTREL_BIN_DIR) + "/ostrel_decoder.exe";
constexpr int kMainDialogId = 103;
constexpr int kProgramIconId = 1;
constexpr int kManifestId = 1;

// The program's resources, without running it.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExA(kProgram.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << kProgram;
  }
  void TearDown() override {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  // The bytes of one resource; empty when it is missing.
  std::vector<uint8_t> resource(int id, LPCSTR type) const {
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
    if (found == nullptr) {
      return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module_, found)));
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(module_, found));
  }

 private:
  HMODULE module_ = nullptr;
};

uint16_t word(const std::vector<uint8_t>& bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// The caption of a DIALOG template: after the fixed header come the menu and the class
// (each none, an ordinal or a zero-ended UTF-16 string), then the caption.
std::string dialogCaption(const std::vector<uint8_t>& dialog) {
  constexpr std::size_t kHeaderSize = 18;  // style, extended style, count, x, y, cx, cy
  std::size_t at = kHeaderSize;
  for (int field = 0; field < 2; ++field) {
    if (word(dialog, at) == 0xFFFF) {
      at += 4;
    } else {
      while (word(dialog, at) != 0) {
        at += 2;
      }
      at += 2;
    }
  }
  std::string caption;
  for (; word(dialog, at) != 0; at += 2) {
    caption.push_back(static_cast<char>(word(dialog, at)));
  }
  return caption;
}

std::string versionString(const std::vector<char>& info, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0) {
    return {};
  }
  return std::string(value);
}

TEST_F(ProgramResources, VersionInformationCarriesTheCaptionsVersion) {
  const std::vector<uint8_t> dialog = resource(kMainDialogId, MAKEINTRESOURCEA(5));  // RT_DIALOG
  ASSERT_FALSE(dialog.empty());
  const std::string caption = dialogCaption(dialog);
  const std::string prefix = "Ostrel Decoder version ";
  ASSERT_EQ(caption.rfind(prefix, 0), 0u) << caption;
  const std::string shown = caption.substr(prefix.size());

  const DWORD size = GetFileVersionInfoSizeA(kProgram.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(kProgram.c_str(), 0, size, info.data()));
  EXPECT_EQ(versionString(info, "ProductVersion"), shown);
  EXPECT_EQ(versionString(info, "FileVersion"), shown);
  EXPECT_EQ(versionString(info, "ProductName"), "Ostrel Decoder");
  EXPECT_EQ(versionString(info, "OriginalFilename"), "ostrel_decoder.exe");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, shown);
  EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(ProgramResources, IconComesInTheSizesWindowsShows) {
  // RT_GROUP_ICON: reserved, type 1, count, then 14-byte entries (width 0 means 256).
  const std::vector<uint8_t> group = resource(kProgramIconId, MAKEINTRESOURCEA(14));
  ASSERT_GE(group.size(), 6u);
  EXPECT_EQ(word(group, 2), 1);
  std::set<int> widths;
  for (std::size_t entry = 0; entry < word(group, 4); ++entry) {
    const uint8_t width = group.at(6 + entry * 14);
    widths.insert(width == 0 ? 256 : width);
    const int id = word(group, 6 + entry * 14 + 12);
    EXPECT_FALSE(resource(id, MAKEINTRESOURCEA(3)).empty()) << "icon image " << id;  // RT_ICON
  }
  for (const int size : {16, 32, 48, 256}) {
    EXPECT_EQ(widths.count(size), 1u) << size << " pixels";
  }
}

TEST_F(ProgramResources, ManifestAsksForCommonControlsSixAndDpiAwareness) {
  const std::vector<uint8_t> bytes = resource(kManifestId, MAKEINTRESOURCEA(24));  // RT_MANIFEST
  const std::string manifest(bytes.begin(), bytes.end());
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find(">system</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

}  // namespace
