// Arbitrary bytes as locale.ini: read into the dialog, texts and paths, then one key
// written into it and the result read again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/locale_file.h"
#include "app/localisation.h"

namespace {

class IgnoringDialog : public ostrel::DialogTexts {
 public:
  void setCaption(const std::string& text) override { sink_ += text.size(); }
  void setControlText(int controlId, const std::string& text) override {
    sink_ += static_cast<std::size_t>(controlId) + text.size();
  }

 private:
  std::size_t sink_ = 0;
};

// A private folder for the file, removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder()
      : dir_(std::filesystem::temp_directory_path() /
             ("ostrel_fuzz_locale_" +
              std::to_string(std::filesystem::hash_value(std::filesystem::current_path())))) {
    std::filesystem::create_directories(dir_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string localePath() const { return (dir_ / "locale.ini").string(); }

 private:
  std::filesystem::path dir_;
};

const std::string& localePath() {
  static const ScratchFolder folder;
  static const std::string path = folder.localePath();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = localePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  IgnoringDialog dialog;
  ostrel::UiTexts texts;
  ostrel::LastPaths paths;
  if (!ostrel::applyLocaleFile(dialog, texts, paths, path)) {
    __builtin_trap();  // the file exists and is writable: it must open
  }
  // The value written depends on the input, so replacements of every length occur.
  const std::string value = paths.source + "|" + paths.result;
  {
    ostrel::LocaleFile file;
    if (!file.open(path)) {
      __builtin_trap();
    }
    const bool written = file.writeKey("StringOptions", "DecodeFilePath", value);
    if (!written &&
        value.size() + ostrel::kKeyResultPath.size() + 3 <= ostrel::LocaleFile::kMaxLineBytes &&
        value.find_first_of("\r\n") == std::string::npos) {
      __builtin_trap();  // a line that fits must be written
    }
  }
  ostrel::applyLocaleFile(dialog, texts, paths, path);
  return 0;
}
