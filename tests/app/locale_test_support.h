#pragma once
// Temporary folders and byte-exact file helpers for the localisation tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/localisation.h"
#include "support/scratch_dir.h"

namespace ostrel::test {

// A fresh folder for one test, removed with everything in it (a read-only locale.ini
// included).
class TempFolder {
 public:
  TempFolder() = default;
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(localePath(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with its final separator, as the start folder is held.
  std::string folder() const { return (dir_.path() / "").string(); }
  std::string localePath() const { return (dir_.path() / "locale.ini").string(); }

 private:
  ostrel::testing::ScratchDir dir_;  // removed after the destructor's body
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void makeReadOnly(const std::string& path) {
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read,
                               std::filesystem::perm_options::replace);
}

// The main dialog as the localisation sees it: remembers what was set.
class RecordingDialog : public DialogTexts {
 public:
  void setCaption(const std::string& text) override { texts["caption"] = text; }
  void setControlText(int controlId, const std::string& text) override {
    texts["control " + std::to_string(controlId)] = text;
  }
  std::map<std::string, std::string> texts;
};

// Everything applyLocaleFile can change, by name: the dialog's texts (present only when
// set), every UiTexts field and both paths.
inline std::map<std::string, std::string> observe(const RecordingDialog& dialog, const UiTexts& t,
                                                  const LastPaths& p) {
  std::map<std::string, std::string> all = dialog.texts;
  all["aboutItem"] = t.aboutItem;
  all["progressTitle"] = t.progressTitle;
  all["cancelLabel"] = t.cancelLabel;
  all["errAuOpen"] = t.errAuOpen;
  all["errThread"] = t.errThread;
  all["errSysFile"] = t.errSysFile;
  all["errOpenFile"] = t.errOpenFile;
  all["errOpenLib"] = t.errOpenLib;
  all["errLibType"] = t.errLibType;
  all["breakByUser"] = t.breakByUser;
  all["readError"] = t.readError;
  all["invalidCounter"] = t.invalidCounter;
  all["success"] = t.success;
  all["noVideo"] = t.noVideo;
  all["aboutText"] = t.aboutText;
  all["source"] = p.source;
  all["result"] = p.result;
  return all;
}

// What observe() gives when nothing was applied.
inline std::map<std::string, std::string> defaults() {
  return observe(RecordingDialog{}, UiTexts{}, LastPaths{});
}

}  // namespace ostrel::test
