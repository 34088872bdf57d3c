// Saving the last paths into locale.ini at exit, and reading them back at the next start.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/locale_file.h"
#include "app/localisation.h"
#include "locale_test_support.h"

namespace ostrel {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Everything applyLocaleFile fills in for one read of the file.
struct ReadBack {
  LastPaths paths;
  UiTexts texts;
};

// Applies the folder's locale.ini to a throw-away RecordingDialog and fresh defaults, and returns
// only the texts and paths.
ReadBack readBack(const TempFolder& dir) {
  test::RecordingDialog dialog;
  ReadBack r;
  applyLocaleFile(dialog, r.texts, r.paths, dir.localePath());
  return r;
}

TEST(SaveLastPaths, WithoutTheFileNothingIsCreated) {
  TempFolder dir;
  // A missing locale.ini makes saveLastPaths return false without creating the file.
  EXPECT_FALSE(saveLastPaths(dir.folder(), "/in/r.bin", "/out/v.avi"));
  EXPECT_FALSE(std::filesystem::exists(dir.localePath()));
}

TEST(SaveLastPaths, ReadOnlyFileIsLeftAlone) {
  TempFolder dir;
  const std::string content = "[StringOptions]\r\nDecodeFilePath = /old\r\n";
  writeBytes(dir.localePath(), content);
  test::makeReadOnly(dir.localePath());
  // A read-only file makes the save fail and leaves the content byte for byte.
  EXPECT_FALSE(saveLastPaths(dir.folder(), "/in/r.bin", "/out/v.avi"));
  EXPECT_EQ(readBytes(dir.localePath()), content);
}

TEST(SaveLastPaths, RewritesOnlyThePathLinesKeepingEveryOtherByte) {
  TempFolder dir;
  writeBytes(dir.localePath(),
             "[Total]\r\nAppName = Decoder  \r\n\r\n[StringOptions]\r\n; result\r\n"
             "DecodeFilePath = /old/v.avi\r\n; source\r\nResultFilePath=/old/r.bin\r\n"
             "; end\r\n[Messages]\r\nMessageTh4 = Done\r\n");
  // The first argument is the source and goes to ResultFilePath, while the result goes to
  // DecodeFilePath. "ResultFilePath=" is rewritten with blanks around "=". The trailing blanks
  // after "Decoder" and the comments stay as they were.
  EXPECT_TRUE(saveLastPaths(dir.folder(), "/in/r.bin", "/out/v.avi"));
  EXPECT_EQ(readBytes(dir.localePath()),
            "[Total]\r\nAppName = Decoder  \r\n\r\n[StringOptions]\r\n; result\r\n"
            "DecodeFilePath = /out/v.avi\r\n; source\r\nResultFilePath = /in/r.bin\r\n"
            "; end\r\n[Messages]\r\nMessageTh4 = Done\r\n");
}

TEST(SaveLastPaths, HeaderOnlySectionGetsAnotherAtTheEndThatReadsBack) {
  TempFolder dir;
  writeBytes(dir.localePath(), "[StringOptions]\r\n");
  EXPECT_TRUE(saveLastPaths(dir.folder(), "/in/r.bin", "/out/v.avi"));
  // Each key is looked for in every StringOptions section; the second key is not in the
  // section the first write appended either, so it gets one of its own.
  EXPECT_EQ(readBytes(dir.localePath()),
            "[StringOptions]\r\n"
            "\r\n[StringOptions]\r\nDecodeFilePath = /out/v.avi\r\n"
            "\r\n[StringOptions]\r\nResultFilePath = /in/r.bin\r\n");
  // Reading back through three StringOptions sections still yields both paths, each from the
  // section holding its key.
  ReadBack r = readBack(dir);
  EXPECT_EQ(r.paths.source, "/in/r.bin");
  EXPECT_EQ(r.paths.result, "/out/v.avi");
  // A second exit rewrites those lines in place.
  const std::string once = readBytes(dir.localePath());
  EXPECT_TRUE(saveLastPaths(dir.folder(), "/in/s.bin", "/out/w.avi"));
  std::string expected = once;
  // The new paths have the same lengths as the old ones (10 and 9 bytes), so only those bytes
  // differ. No further sections are appended.
  expected.replace(expected.find("/out/v.avi"), 10, "/out/w.avi");
  expected.replace(expected.find("/in/r.bin"), 9, "/in/s.bin");
  EXPECT_EQ(readBytes(dir.localePath()), expected);
}

TEST(SaveLastPaths, LongPathsReadBackWholeAndKeysAfterThemStillApply) {
  TempFolder dir;
  writeBytes(dir.localePath(),
             "[StringOptions]\r\nDecodeFilePath = /v.avi\r\nResultFilePath = /r.bin\r\n"
             "[Messages]\r\nMessageTh4 = Done\r\n");
  // The source is 300 bytes and the result 305. The MessageTh4 key after the rewritten lines must
  // still be applied.
  const std::string source = "/" + std::string(299, 's');
  const std::string result = "/" + std::string(298, 'o') + "/";
  ASSERT_EQ(source.size(), 300u);
  EXPECT_TRUE(saveLastPaths(dir.folder(), source, result + "v.avi"));
  ReadBack r = readBack(dir);
  EXPECT_EQ(r.paths.source, source);
  EXPECT_EQ(r.paths.result, result + "v.avi");
  EXPECT_EQ(r.texts.success, "Done");
}

TEST(SaveLastPaths, PathThatCannotBeReadBackKeepsItsOldLine) {
  TempFolder dir;
  const std::string before =
      "[StringOptions]\r\nDecodeFilePath = /v.avi\r\nResultFilePath = /r.bin\r\n";
  writeBytes(dir.localePath(), before);
  // The path alone is kMaxLineBytes + 1 bytes, so its line could not be read back. That write is
  // refused, the whole save reports false, and the result path is still written.
  const std::string tooLong = "/" + std::string(LocaleFile::kMaxLineBytes, 'x');
  EXPECT_FALSE(saveLastPaths(dir.folder(), tooLong, "/out/v.avi"));
  ReadBack r = readBack(dir);
  EXPECT_EQ(r.paths.result, "/out/v.avi");
  // The source keeps the old line's value.
  EXPECT_EQ(r.paths.source, "/r.bin");
}

}  // namespace
}  // namespace ostrel
