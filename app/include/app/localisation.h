#pragma once
// Reading locale.ini into the dialog, UiTexts and the last paths at start-up, and saving
// the last paths into it at exit. The file is never created: without it the built-in
// texts and paths stay and nothing is saved.

#include <string>
#include <string_view>

#include "app/ui_texts.h"

namespace ostrel {

inline constexpr std::string_view kLocaleFileName = "locale.ini";

// Section and key names of locale.ini (case-sensitive).
inline constexpr std::string_view kSectionTotal = "Total";
inline constexpr std::string_view kSectionRelated = "Related";
inline constexpr std::string_view kSectionStringOptions = "StringOptions";
inline constexpr std::string_view kSectionMessages = "Messages";
// In StringOptions, DecodeFilePath holds the result path and ResultFilePath the source
// path; files written by earlier versions rely on this pairing.
inline constexpr std::string_view kKeyResultPath = "DecodeFilePath";
inline constexpr std::string_view kKeySourcePath = "ResultFilePath";

// Controls of the main dialog whose texts locale.ini may replace.
inline constexpr int kBrowseSourceButtonId = 1001;
inline constexpr int kBrowseResultButtonId = 1002;
inline constexpr int kConvertButtonId = 1007;
inline constexpr int kAddMarkCheckBoxId = 1014;

// What the localisation needs of the main dialog.
class DialogTexts {
 public:
  virtual ~DialogTexts() = default;
  virtual void setCaption(const std::string& text) = 0;
  virtual void setControlText(int controlId, const std::string& text) = 0;
};

// The source and result paths shown in the main dialog.
struct LastPaths {
  std::string source{kDefaultSourcePath};
  std::string result{kDefaultResultPath};
};

// Applies locale.ini at `localePath` (default: relative to the working directory): the
// caption and the four control texts go to `dialog` at once, the paths to `paths`, the
// other texts to `texts`. The progress title and cancel label are reset to their defaults
// first; everything the file does not supply keeps its value. Returns whether the file was
// opened (a missing, read-only or held file is not read at all).
bool applyLocaleFile(DialogTexts& dialog, UiTexts& texts, LastPaths& paths,
                     const std::string& localePath = std::string(kLocaleFileName));

// Writes the two paths into `startFolder` + "locale.ini" (startFolder ends in the path
// separator), replacing their key lines or appending them in a new StringOptions section.
// Does nothing when the file cannot be opened. Returns whether both keys were written.
bool saveLastPaths(const std::string& startFolder, const std::string& sourcePath,
                   const std::string& resultPath);

}  // namespace ostrel
