#pragma once
// The program's user-visible texts: the replaceable ones (UiTexts, filled with their
// built-in defaults and replaced once at start-up from locale.ini), the texts of the main
// dialog's template that locale.ini may replace on the dialog itself, and the fixed texts
// that no localisation changes. The texts are the program's own, blanks included.

#include <string>
#include <string_view>

#include "pipeline/conversion_job.h"

namespace ostrel {

// Built-in defaults of the replaceable texts (locale.ini key in brackets).
inline constexpr std::string_view kDefaultAboutItem = "About Ostrel Decoder";      // MenuItemAbout
inline constexpr std::string_view kDefaultProgressTitle = "Encode processing";     // RelatedName
inline constexpr std::string_view kDefaultCancelLabel = "Cancel";                  // Cancelbtn
inline constexpr std::string_view kDefaultErrAuOpen = "Error open audio file";     // ErrAuOpen
inline constexpr std::string_view kDefaultErrThread = "Error thread start";        // ErrThread
inline constexpr std::string_view kDefaultErrSysFile = "Error open system file ";  // ErrSysFile
inline constexpr std::string_view kDefaultErrOpenFile = "Error open file";         // ErrOpenFile
inline constexpr std::string_view kDefaultErrOpenLib = "Error open library";       // ErrOpenLib
inline constexpr std::string_view kDefaultErrLibType = "Error in loaded library";  // ErrLibType
inline constexpr std::string_view kDefaultBreakByUser = "Break by user";           // MessageTh1
inline constexpr std::string_view kDefaultReadError = "Error open resource file";  // MessageTh2
inline constexpr std::string_view kDefaultInvalidCounter = "Invalid MSC counter";  // MessageTh3
inline constexpr std::string_view kDefaultSuccess = "File successfully created";   // MessageTh4
inline constexpr std::string_view kDefaultNoVideo =
    "There are no video data in source file";  // MessageTh5
inline constexpr std::string_view kDefaultAboutText =
    "Ostrel Decoder version 1.2.0 ";  // MessageTh6

// Texts of the main dialog's template; locale.ini may replace them on the dialog.
inline constexpr std::string_view kMainDialogCaption = "Ostrel Decoder version 1.2.5";  // AppName
inline constexpr std::string_view kBrowseSourceText = "Convert from file ...";          // Loadbtn
inline constexpr std::string_view kBrowseResultText = "Convert to file ...";            // Savebtn
inline constexpr std::string_view kConvertText = "Convert";   // Convertbtn
inline constexpr std::string_view kAddMarkText = "Add mark";  // CheckMark

// Built-in paths, replaced by the StringOptions keys of locale.ini.
inline constexpr std::string_view kDefaultSourcePath = "h:\\record.bin";  // ResultFilePath
inline constexpr std::string_view kDefaultResultPath = "c:\\video.avi";   // DecodeFilePath

// Fixed texts, never read from locale.ini.
inline constexpr std::string_view kSystemErrorText = " System error ";
inline constexpr std::string_view kIncorrectResultPathText = "Incorrect path to result file";
inline constexpr std::string_view kSameFolderText =
    "The same disk or path for input and output! Continue?";
inline constexpr std::string_view kCreateFolderText = "There is no such path, creat it?";

// The replaceable texts read by the dialogs and the worker. Each starts with its default.
struct UiTexts {
  std::string aboutItem{kDefaultAboutItem};  // system menu item and About box caption;
                                             // empty: no item is added
  std::string progressTitle{kDefaultProgressTitle};
  std::string cancelLabel{kDefaultCancelLabel};
  std::string errAuOpen{kDefaultErrAuOpen};
  std::string errThread{kDefaultErrThread};
  std::string errSysFile{kDefaultErrSysFile};
  std::string errOpenFile{kDefaultErrOpenFile};  // the source path follows it directly
  std::string errOpenLib{kDefaultErrOpenLib};
  std::string errLibType{kDefaultErrLibType};
  std::string breakByUser{kDefaultBreakByUser};
  std::string readError{kDefaultReadError};
  std::string invalidCounter{kDefaultInvalidCounter};  // loaded, shown by no outcome
  std::string success{kDefaultSuccess};
  std::string noVideo{kDefaultNoVideo};
  std::string aboutText{kDefaultAboutText};
};

// The worker's message texts as the localisation file left them.
ConversionMessages conversionMessagesFrom(const UiTexts& texts);

}  // namespace ostrel
