// Reading locale.ini into the main dialog, UiTexts and the last paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/locale_file.h"
#include "app/localisation.h"
#include "locale_test_support.h"

namespace ostrel {
namespace {

using test::TempFolder;

// Result of one reading: whether applyLocaleFile succeeded, and the observed values of dialog,
// texts and paths.
struct Applied {
  bool opened = false;
  std::map<std::string, std::string> values;
};

// Overwrites locale.ini in the given folder and reads it into fresh dialog, texts and paths. The
// cases can therefore share one folder without carrying anything over.
Applied applyContent(const TempFolder& dir, const std::string& content) {
  test::writeBytes(dir.localePath(), content);
  test::RecordingDialog dialog;
  UiTexts texts;
  LastPaths paths;
  Applied applied;
  applied.opened = applyLocaleFile(dialog, texts, paths, dir.localePath());
  applied.values = test::observe(dialog, texts, paths);
  return applied;
}

// A test case: content is written as the file, and changes lists only the observed fields expected
// to differ from the defaults.
struct Case {
  const char* name;
  std::string content;
  std::map<std::string, std::string> changes;  // everything else keeps its default
};

// kLine4095 is exactly kMaxLineBytes bytes: "; " plus kMaxLineBytes − 2 characters, with no line
// end. kLine4096 is one byte longer.
const std::string kLine4095 = "; " + std::string(LocaleFile::kMaxLineBytes - 2, 'x');
const std::string kLine4096 = kLine4095 + "x";

// The contents use CR LF line ends throughout, except where a case tests a missing final line end.
// The first case shows DecodeFilePath feeding the result path and ResultFilePath feeding the
// source path. It also shows the Messages keys MessageTh1 to MessageTh6 mapping to the named
// message texts in order.
const std::vector<Case> kCases = {
    {"every key of the four sections",
     "[Total]\r\nAppName = Decoder\r\nLoadbtn = Open\r\nSavebtn = Save\r\n"
     "Convertbtn = Go\r\nMenuItemAbout = Info\r\nCheckMark = Stamp\r\n"
     "[Related]\r\nRelatedName = Working\r\nCancelbtn = Stop\r\n"
     "[StringOptions]\r\nDecodeFilePath = /out/v.avi\r\nResultFilePath = /in/r.bin\r\n"
     "[Messages]\r\nErrAuOpen = m1\r\nErrThread = m2\r\nErrSysFile = m3\r\n"
     "ErrOpenFile = m4\r\nErrOpenLib = m5\r\nErrLibType = m6\r\nMessageTh1 = m7\r\n"
     "MessageTh2 = m8\r\nMessageTh3 = m9\r\nMessageTh4 = m10\r\nMessageTh5 = m11\r\n"
     "MessageTh6 = m12\r\n",
     {{"caption", "Decoder"},       {"control 1001", "Open"},
      {"control 1002", "Save"},     {"control 1007", "Go"},
      {"aboutItem", "Info"},        {"control 1014", "Stamp"},
      {"progressTitle", "Working"}, {"cancelLabel", "Stop"},
      {"result", "/out/v.avi"},  // DecodeFilePath is the result path
      {"source", "/in/r.bin"},   // ResultFilePath is the source path
      {"errAuOpen", "m1"},          {"errThread", "m2"},
      {"errSysFile", "m3"},         {"errOpenFile", "m4"},
      {"errOpenLib", "m5"},         {"errLibType", "m6"},
      {"breakByUser", "m7"},        {"readError", "m8"},
      {"invalidCounter", "m9"},     {"success", "m10"},
      {"noVideo", "m11"},           {"aboutText", "m12"}}},
    {"blank inside the key and tab at the start of the value are dropped",
     "[Total]\r\nLoad btn =\tOpen\r\n",
     {{"control 1001", "Open"}}},
    {"tabs inside a value are deleted, the name keeps tabs in its brackets",
     "[Total]\r\nAppName = A\tB\r\n[Mes\tsages]\r\nMessageTh1 = X\r\n",
     {{"caption", "AB"}}},
    {"trailing blanks of a value stay",
     "[Total]\r\nAppName = Title  \r\n",
     {{"caption", "Title  "}}},
    {"everything after the first = is the value",
     "[Total]\r\nConvertbtn = a=b = c\r\n",
     {{"control 1007", "a=b = c"}}},
    {"empty About item", "[Total]\r\nMenuItemAbout =\r\n", {{"aboutItem", ""}}},
    {"section names are case-sensitive", "[messages]\r\nMessageTh1 = X\r\n", {}},
    {"keys are case-sensitive", "[Total]\r\nappname = X\r\n", {}},
    {"unknown sections and keys are ignored",
     "[Other]\r\nAppName = X\r\n[Total]\r\nUnknown = Y\r\nCheckMark = Z\r\n",
     {{"control 1014", "Z"}}},
    {"a key belongs to its own section only", "[Related]\r\nAppName = X\r\n", {}},
    {"key lines before the first section are ignored", "AppName = X\r\n[Total]\r\n", {}},
    {"comments and empty lines anywhere",
     "; remark\r\n\r\n[Related]\r\n# note\r\n\r\nRelatedName = P\r\n-- end\r\n",
     {{"progressTitle", "P"}}},
    {"header with blanks before and a remark after the brackets",
     "   [Total] remark\r\nAppName = X\r\n",
     {{"caption", "X"}}},
    {"a key line may hold brackets inside a section",
     "[Total]\r\nLoadbtn = [x]\r\nSavebtn = y\r\n",
     {{"control 1001", "[x]"}, {"control 1002", "y"}}},
    {"repeated sections and keys: each applied, the last wins",
     "[Messages]\r\nMessageTh4 = A\r\nMessageTh4 = B\r\n[Total]\r\nCheckMark = M\r\n"
     "[Messages]\r\nMessageTh4 = C\r\n",
     {{"success", "C"}, {"control 1014", "M"}}},
    {"last line without CR LF", "[Total]\r\nAppName = Last", {{"caption", "Last"}}},
    {"a line of the longest length is read",
     "[Total]\r\n" + kLine4095 + "\r\nAppName = After\r\n",
     {{"caption", "After"}}},
    {"a longer line ends the reading, keys before it stay applied",
     "[Total]\r\nLoadbtn = Before\r\n" + kLine4096 +
         "\r\nAppName = After\r\n"
         "[Messages]\r\nMessageTh1 = X\r\n",
     {{"control 1001", "Before"}}},
    {"a value of the longest line length",
     "[Total]\r\nAppName=" + std::string(4087, 'v'),
     {{"caption", std::string(4087, 'v')}}},
};

// Each case starts from the full default map and applies its changes. Comparing whole maps means
// any field changed without being listed also fails the case.
TEST(ApplyLocaleFile, AppliesEachKeyByTheReadingRules) {
  TempFolder dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> expected = test::defaults();
    for (const auto& [field, value] : c.changes) {
      expected[field] = value;
    }
    const Applied applied = applyContent(dir, c.content);
    EXPECT_TRUE(applied.opened);
    EXPECT_EQ(applied.values, expected);
  }
}

// With no file the call returns false and the observed values equal the defaults. The check for
// existence afterwards proves that reading does not create the file.
TEST(ApplyLocaleFile, WithoutTheFileKeepsDefaultsAndCreatesNothing) {
  TempFolder dir;
  test::RecordingDialog dialog;
  UiTexts texts;
  texts.progressTitle = "left over";
  texts.cancelLabel = "left over";
  LastPaths paths;
  EXPECT_FALSE(applyLocaleFile(dialog, texts, paths, dir.localePath()));
  EXPECT_EQ(test::observe(dialog, texts, paths), test::defaults());
  EXPECT_FALSE(std::filesystem::exists(dir.localePath()));
}

// A file that cannot be written is refused even though it could be read, and nothing from it is
// applied.
TEST(ApplyLocaleFile, ReadOnlyFileIsNotRead) {
  TempFolder dir;
  test::writeBytes(dir.localePath(), "[Total]\r\nAppName = X\r\n");
  test::makeReadOnly(dir.localePath());
  test::RecordingDialog dialog;
  UiTexts texts;
  LastPaths paths;
  EXPECT_FALSE(applyLocaleFile(dialog, texts, paths, dir.localePath()));
  EXPECT_EQ(test::observe(dialog, texts, paths), test::defaults());
}

// While one LocaleFile holds the file open, a second reader is refused and sets no dialog text.
// After close, the same call succeeds and applies the caption.
TEST(ApplyLocaleFile, FileHeldByAnotherHolderIsNotRead) {
  TempFolder dir;
  test::writeBytes(dir.localePath(), "[Total]\r\nAppName = X\r\n");
  LocaleFile holder;
  ASSERT_TRUE(holder.open(dir.localePath()));
  test::RecordingDialog dialog;
  UiTexts texts;
  LastPaths paths;
  EXPECT_FALSE(applyLocaleFile(dialog, texts, paths, dir.localePath()));
  EXPECT_TRUE(dialog.texts.empty());
  holder.close();
  EXPECT_TRUE(applyLocaleFile(dialog, texts, paths, dir.localePath()));
  EXPECT_EQ(dialog.texts["caption"], "X");
}

// Checks the built-in texts and paths that every case above treats as the defaults.
TEST(UiTextsDefaults, AreTheProgramsOwnTexts) {
  const UiTexts t;
  EXPECT_EQ(t.aboutItem, "About Ostrel Decoder");
  EXPECT_EQ(t.progressTitle, "Encode processing");
  EXPECT_EQ(t.cancelLabel, "Cancel");
  EXPECT_EQ(t.errAuOpen, "Error open audio file");
  EXPECT_EQ(t.errThread, "Error thread start");
  EXPECT_EQ(t.errSysFile, "Error open system file ");
  EXPECT_EQ(t.errOpenFile, "Error open file");
  EXPECT_EQ(t.errOpenLib, "Error open library");
  EXPECT_EQ(t.errLibType, "Error in loaded library");
  EXPECT_EQ(t.breakByUser, "Break by user");
  EXPECT_EQ(t.readError, "Error open resource file");
  EXPECT_EQ(t.invalidCounter, "Invalid MSC counter");
  EXPECT_EQ(t.success, "File successfully created");
  EXPECT_EQ(t.noVideo, "There are no video data in source file");
  EXPECT_EQ(t.aboutText, "Ostrel Decoder version 1.2.0 ");
  const LastPaths p;
  EXPECT_EQ(p.source, "h:\\record.bin");
  EXPECT_EQ(p.result, "c:\\video.avi");
}

}  // namespace
}  // namespace ostrel
