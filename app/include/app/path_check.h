#pragma once
// The main dialog's checks of the source and result paths before a conversion, apart from
// the dialog itself: the questions go through PathQuestions (the dialog shows them as
// message boxes) and the folder operations through FolderSystem.

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

// The separator of the platform's paths ('\\' on Windows, '/' elsewhere).
inline constexpr char kPathSeparator =
    static_cast<char>(std::filesystem::path::preferred_separator);

// Temporary WAV file of every conversion, in the result folder.
inline constexpr std::string_view kTempWavName = "~avi.wav";
// Temporary WAV name that browsing for a result file sets (a conversion replaces it).
inline constexpr std::string_view kBrowseTempWavName = "~au.wav";

// The path up to and including its last separator; empty when it holds none.
std::string folderOf(std::string_view path);

// The start folder for a working directory: the directory followed by the separator
// (not doubled when the directory already ends in one, as the root does).
std::string startFolderFrom(std::string_view workingDirectory);
// The start folder of the current working directory, without any length limit; empty when
// the working directory cannot be taken.
std::string currentStartFolder();

// Folder operations of the path check.
class FolderSystem {
 public:
  virtual ~FolderSystem() = default;
  virtual bool exists(const std::string& folder) = 0;
  // Creates one folder whose parent exists.
  virtual bool create(const std::string& folder) = 0;
};

// The file system of the machine.
FolderSystem& localFolders();

// The messages of the path check. The dialog shows `inform` as an application message box
// with OK and `askYesNo` as one with Yes and No and the exclamation icon.
class PathQuestions {
 public:
  virtual ~PathQuestions() = default;
  virtual void inform(std::string_view text) = 0;
  virtual bool askYesNo(std::string_view text) = 0;  // true: Yes
};

enum class ResultPathCheck {
  Accepted,            // the result folder exists (or was created); tempWavPath is set
  NoResultFolder,      // the result path holds no separator ("Incorrect path to result file")
  SameFolderDeclined,  // source and result in one folder, the user said No
  CreateDeclined,      // result folder missing, the user said No
  FolderNotCreated,    // result folder missing and could not be created, even level by level
};

// Checks the result path against the source path and prepares its folder:
//  - a result path without a separator is refused with kIncorrectResultPathText;
//  - when the result folder is shorter than the source path and equals the source folder,
//    kSameFolderText asks whether to go on;
//  - tempWavPath becomes the result folder followed by kTempWavName;
//  - a missing result folder is created after kCreateFolderText was answered Yes: first
//    in one step, else level by level from the start of the path.
// The source path itself is not checked; the conversion reports a wrong one.
ResultPathCheck checkResultPath(const std::string& sourcePath, const std::string& resultPath,
                                PathQuestions& questions, FolderSystem& folders,
                                std::string& tempWavPath);

// Creates `folder` (ending in the separator): in one step, else every missing level in
// order. Returns whether the folder exists afterwards.
bool createFolderLevels(const std::string& folder, FolderSystem& folders);

}  // namespace ostrel
