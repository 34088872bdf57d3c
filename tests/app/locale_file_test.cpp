// LocaleFile: line limits, exclusive opening, and byte-exact key replacement.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/locale_file.h"
#include "locale_test_support.h"

namespace ostrel {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

TEST(LocaleFileReadLine, AcceptsLinesUpToTheLimitAndStopsAtALongerOne) {
  TempFolder dir;
  const std::string longest(LocaleFile::kMaxLineBytes, 'a');
  const std::string tooLong(LocaleFile::kMaxLineBytes + 1, 'b');
  writeBytes(dir.localePath(), "x\r\n" + longest + "\r\n" + tooLong + "\r\nz\r\n");
  LocaleFile file;
  ASSERT_TRUE(file.open(dir.localePath()));
  std::string line;
  std::uint64_t next = 0;
  ASSERT_TRUE(file.readLine(0, line, next));
  EXPECT_EQ(line, "x");
  // "x\r\n" takes 3 bytes, so the second line starts at offset 3, and readLine hands back the text
  // without its line end.
  EXPECT_EQ(next, 3u);
  ASSERT_TRUE(file.readLine(next, line, next));
  EXPECT_EQ(line, longest);
  // The returned offset points past the line's CR LF: 3 + kMaxLineBytes + 2. A line of exactly
  // kMaxLineBytes bytes is still accepted.
  EXPECT_EQ(next, 3u + longest.size() + 2);
  // This line is kMaxLineBytes + 1 bytes long, so reading fails here and the "z" line after it is
  // never reached this way.
  EXPECT_FALSE(file.readLine(next, line, next));
  // At and beyond the end there is no line.
  const std::uint64_t length = std::filesystem::file_size(dir.localePath());
  EXPECT_FALSE(file.readLine(length, line, next));
  EXPECT_FALSE(file.readLine(length + 100, line, next));
}

TEST(LocaleFileReadLine, LastLineWithoutLineEnd) {
  TempFolder dir;
  const std::string longest(LocaleFile::kMaxLineBytes, 'a');
  LocaleFile file;
  std::string line;
  std::uint64_t next = 0;

  writeBytes(dir.localePath(), "x\r\n" + longest);
  ASSERT_TRUE(file.open(dir.localePath()));
  // A last line without CR LF that is exactly kMaxLineBytes long is still a line. Its next offset
  // is the file size, 3 + kMaxLineBytes.
  ASSERT_TRUE(file.readLine(3, line, next));
  EXPECT_EQ(line, longest);
  EXPECT_EQ(next, 3u + longest.size());
  // The same object is closed and then reopened on the rewritten file.
  file.close();

  writeBytes(dir.localePath(), "x\r\n" + longest + "b");
  ASSERT_TRUE(file.open(dir.localePath()));
  // One byte more and no line end makes the last line too long, so it is refused just as a
  // terminated one would be.
  EXPECT_FALSE(file.readLine(3, line, next));
}

TEST(LocaleFileOpen, NeverCreatesAndRefusesReadOnlyHeldAndFolders) {
  TempFolder dir;
  LocaleFile file;
  // Opening a missing file fails and leaves no file behind. Opening the folder itself also fails.
  EXPECT_FALSE(file.open(dir.localePath()));
  EXPECT_FALSE(std::filesystem::exists(dir.localePath()));
  EXPECT_FALSE(file.open(dir.folder()));

  writeBytes(dir.localePath(), "[Total]\r\n");
  ASSERT_TRUE(file.open(dir.localePath()));
  LocaleFile second;
  // While the first object holds the file, a second open fails. Once the first is closed, the
  // second succeeds.
  EXPECT_FALSE(second.open(dir.localePath()));  // held exclusively
  file.close();
  EXPECT_TRUE(second.open(dir.localePath()));
  second.close();

  test::makeReadOnly(dir.localePath());
  // Opening a read-only file fails, and the object reports itself closed afterwards.
  EXPECT_FALSE(file.open(dir.localePath()));
  EXPECT_FALSE(file.isOpen());
}

TEST(LocaleFileReadNextKey, NeedsASectionAndStopsAtTheNextHeader) {
  TempFolder dir;
  // The file has a key before any header, tab-padded key and value, a comment line, a header with
  // text around the brackets, and a plain "m=n".
  writeBytes(dir.localePath(), "k = 0\r\n[A]\r\n\tk\t=  v \r\n; c\r\n x [B] y\r\nm=n\r\n");
  LocaleFile file;
  ASSERT_TRUE(file.open(dir.localePath()));
  std::string key;
  std::string value;
  // No section has been found yet, so even the leading "k = 0" is not returned.
  EXPECT_EQ(file.readNextKey(key, value, true, true), ReadKeyResult::NoSection);
  std::string name;
  ASSERT_TRUE(file.findNextSection(name));
  EXPECT_EQ(name, "A");
  ASSERT_EQ(file.readNextKey(key, value, true, true), ReadKeyResult::KeyRead);
  EXPECT_EQ(key, "k");
  // Blanks and tabs around the key and before the value are dropped, but the value's trailing
  // blank is kept: "=  v " gives "v ".
  EXPECT_EQ(value, "v ");
  // The comment is skipped, and the header line ends the section. findNextSection then reads that
  // same header rather than the one after it.
  EXPECT_EQ(file.readNextKey(key, value, true, true), ReadKeyResult::NextSection);
  ASSERT_TRUE(file.findNextSection(name));  // the same header again
  // The name is taken from between the brackets even though the line has text before and after
  // them.
  EXPECT_EQ(name, "B");
  ASSERT_EQ(file.readNextKey(key, value, false, true), ReadKeyResult::KeyRead);
  EXPECT_EQ(key, "m");
  EXPECT_EQ(value, "n");
  EXPECT_EQ(file.readNextKey(key, value, true, true), ReadKeyResult::EndOfFile);
  EXPECT_FALSE(file.findNextSection(name));
}

// One write scenario: the file's bytes before, the section, key and value passed to writeKey, and
// the exact bytes expected after.
struct WriteCase {
  const char* name;
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  std::string after;
};

// Case notes: the rewritten line is always "key = value", no matter how it was spaced. A file key
// with blanks matches a key without them. Every section of the requested name is searched. A
// missing key is appended as a blank line, a new header and the key line, even when the section
// exists. "k = " is 4 bytes, so the last case makes the line exactly kMaxLineBytes.
const std::vector<WriteCase> kWriteCases = {
    {"only the key line changes, comments around it stay byte for byte",
     "; head\r\n[StringOptions]\r\n; before\r\n  DecodeFilePath\t=old \r\n;after "
     "\r\n[X]\r\nk=1\r\n",
     "StringOptions", "DecodeFilePath", "/new/v.avi",
     "; head\r\n[StringOptions]\r\n; before\r\nDecodeFilePath = /new/v.avi\r\n;after \r\n[X]\r\n"
     "k=1\r\n"},
    {"a shorter line shortens the file", "[S]\r\nk = a-long-old-value\r\nz = 1\r\n", "S", "k", "s",
     "[S]\r\nk = s\r\nz = 1\r\n"},
    {"key written with blanks matches", "[S]\r\nMy Key = 1\r\n", "S", "MyKey", "2",
     "[S]\r\nMyKey = 2\r\n"},
    {"a later section of the same name holding the key",
     "[S]\r\na = 1\r\n[T]\r\nk = 0\r\n[S]\r\nk = 2\r\n", "S", "k", "9",
     "[S]\r\na = 1\r\n[T]\r\nk = 0\r\n[S]\r\nk = 9\r\n"},
    {"key on the last line without line end", "[S]\r\nk = old", "S", "k", "new",
     "[S]\r\nk = new\r\n"},
    {"section without the key gets a second section at the end", "[S]\r\na = 1\r\n", "S", "k", "v",
     "[S]\r\na = 1\r\n\r\n[S]\r\nk = v\r\n"},
    {"key in another section only", "[T]\r\nk = 1\r\n", "S", "k", "v",
     "[T]\r\nk = 1\r\n\r\n[S]\r\nk = v\r\n"},
    {"section names are case-sensitive", "[s]\r\nk = 1\r\n", "S", "k", "v",
     "[s]\r\nk = 1\r\n\r\n[S]\r\nk = v\r\n"},
    {"empty file", "", "S", "k", "v", "\r\n[S]\r\nk = v\r\n"},
    {"value of the longest line length", "[S]\r\nk = 1\r\n", "S", "k",
     std::string(LocaleFile::kMaxLineBytes - 4, 'p'),
     "[S]\r\nk = " + std::string(LocaleFile::kMaxLineBytes - 4, 'p') + "\r\n"},
};

TEST(LocaleFileWriteKey, ReplacesOrAppendsOneLine) {
  TempFolder dir;
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir.localePath(), c.before);
    LocaleFile file;
    ASSERT_TRUE(file.open(dir.localePath()));
    // Each case uses a fresh LocaleFile on freshly written bytes, and the file is closed before
    // its bytes are compared.
    EXPECT_TRUE(file.writeKey(c.section, c.key, c.value));
    file.close();
    EXPECT_EQ(readBytes(dir.localePath()), c.after);
  }
}

TEST(LocaleFileWriteKey, RefusesLinesThatWouldNotReadBack) {
  TempFolder dir;
  const std::string before = "[S]\r\nk = 1\r\n";
  // Embedded CR LF or LF would split the line when read back. kMaxLineBytes - 3 plus the 4 bytes
  // of "k = " is one byte over the limit.
  for (const std::string& value : {std::string("a\r\nb"), std::string("a\nb"),
                                   std::string(LocaleFile::kMaxLineBytes - 3, 'p')}) {
    writeBytes(dir.localePath(), before);
    LocaleFile file;
    ASSERT_TRUE(file.open(dir.localePath()));
    EXPECT_FALSE(file.writeKey("S", "k", value));
    file.close();
    // A refused write leaves every byte of the file unchanged.
    EXPECT_EQ(readBytes(dir.localePath()), before);
  }
}

TEST(LocaleFileWriteKey, ClosedFileWritesNothing) {
  LocaleFile file;
  // A LocaleFile that was never opened refuses to write.
  EXPECT_FALSE(file.writeKey("S", "k", "v"));
}

}  // namespace
}  // namespace ostrel
