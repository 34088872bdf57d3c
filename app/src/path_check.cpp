/*
 * Decides whether a result path may be used, and holds the path-string helpers it needs.
 * checkResultPath asks the user through PathQuestions and reads and creates folders through
 * FolderSystem, so the dialog can pass window-system adapters and other callers can pass the
 * std::filesystem version that localFolders returns. Folder strings keep their final separator as
 * folderOf gives them, and createFolderLevels strips it where it tests or creates the whole
 * folder.
 */
#include "app/path_check.h"

#include <filesystem>
#include <system_error>

#include "app/ui_texts.h"

namespace ostrel {

namespace {

// Uses the error_code overloads, so filesystem failures become false instead of exceptions.
class LocalFolders final : public FolderSystem {
 public:
  bool exists(const std::string& folder) override {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(folder), ec);
  }
  bool create(const std::string& folder) override {
    std::error_code ec;
    // create_directory also returns false when the directory already existed, so this reports only
    // a newly made folder.
    return std::filesystem::create_directory(std::filesystem::path(folder), ec) && !ec;
  }
};

std::string withoutFinalSeparator(const std::string& folder) {
  if (!folder.empty() && folder.back() == kPathSeparator) {
    return folder.substr(0, folder.size() - 1);
  }
  return folder;
}

}  // namespace

// The separator is kept: when the last separator is at index 4, the first five characters are
// returned. A path without a separator gives an empty string, which checkResultPath treats as
// having no folder.
std::string folderOf(std::string_view path) {
  const std::size_t last = path.rfind(kPathSeparator);
  if (last == std::string_view::npos) {
    return {};
  }
  return std::string(path.substr(0, last + 1));
}

std::string startFolderFrom(std::string_view workingDirectory) {
  std::string folder(workingDirectory);
  if (folder.empty() || folder.back() != kPathSeparator) {
    folder.push_back(kPathSeparator);
  }
  return folder;
}

// Gives an empty string when the current directory cannot be read.
std::string currentStartFolder() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) {
    return {};
  }
  return startFolderFrom(cwd.string());
}

// One function-local instance, built on first call and shared by every caller.
FolderSystem& localFolders() {
  static LocalFolders folders;
  return folders;
}

// First tries the whole folder in one step. Otherwise it walks each prefix that ends before a
// separator, from left to right, and creates the missing ones, ignoring single failures. With '/'
// as separator, "a/b/c/" tries "a/b/c", then "a", "a/b" and "a/b/c". The result depends only on
// whether the whole folder exists at the end.
bool createFolderLevels(const std::string& folder, FolderSystem& folders) {
  const std::string whole = withoutFinalSeparator(folder);
  if (folders.create(whole)) {
    return true;
  }
  for (std::size_t sep = folder.find(kPathSeparator); sep != std::string::npos;
       sep = folder.find(kPathSeparator, sep + 1)) {
    const std::string part = folder.substr(0, sep);
    // An empty part is the root of an absolute POSIX path; it always exists.
    if (!part.empty() && !folders.exists(part)) {
      folders.create(part);
    }
  }
  return folders.exists(whole);
}

ResultPathCheck checkResultPath(const std::string& sourcePath, const std::string& resultPath,
                                PathQuestions& questions, FolderSystem& folders,
                                std::string& tempWavPath) {
  const std::string resultFolder = folderOf(resultPath);
  if (resultFolder.empty()) {
    questions.inform(kIncorrectResultPathText);
    return ResultPathCheck::NoResultFolder;
  }
  // Asked only when both folders are equal and the source is longer than its folder. A source that
  // is itself a folder path has the same length as its folder, so no question is asked for it.
  if (resultFolder.size() < sourcePath.size() && resultFolder == folderOf(sourcePath) &&
      !questions.askYesNo(kSameFolderText)) {
    return ResultPathCheck::SameFolderDeclined;
  }
  // Set before the existence test, so the declined and failed outcomes below also leave it
  // pointing into the result folder.
  tempWavPath = resultFolder + std::string(kTempWavName);
  if (folders.exists(resultFolder)) {
    return ResultPathCheck::Accepted;
  }
  if (!questions.askYesNo(kCreateFolderText)) {
    return ResultPathCheck::CreateDeclined;
  }
  return createFolderLevels(resultFolder, folders) ? ResultPathCheck::Accepted
                                                   : ResultPathCheck::FolderNotCreated;
}

}  // namespace ostrel
