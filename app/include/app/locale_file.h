#pragma once
// The localisation file, locale.ini: a line-oriented text file of sections ("[Name]") and
// key lines ("Key = value"), lines ending in CR LF. LocaleFile scans it line by line from
// two remembered byte positions, keeps no copy of it, and can replace or append one key
// line while every other byte of the file stays as it was.
//
// Scanning rules:
//  - A line ends at its CR; the two bytes CR LF are skipped. A line holds at most
//    kMaxLineBytes bytes; a line whose CR lies further away ends the reading there, as the
//    end of the file would. The last line may lack its CR LF.
//  - Section header: a line holding both "[" and "]"; the name is the text between the
//    first "[" and the first "]" (empty when "]" comes first). Tabs in it are kept.
//  - Key line (inside a section): a line holding "=", after every tab of it was deleted.
//    Key = the text before the first "=" with every blank deleted; value = the text after
//    it, leading blanks removed, trailing blanks and further "=" kept.
//  - Every other line is ignored. Names and keys compare byte for byte, case-sensitively.
//    The separators are plain ASCII bytes, which never occur inside a multi-byte character
//    of UTF-8, so byte searches are safe for the text of a POSIX locale.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

class ExclusiveFile;

enum class ReadKeyResult {
  EndOfFile = 0,    // no further line (end of the file or an over-long line)
  KeyRead = 1,      // key and value hold the next key line of the section
  NextSection = 2,  // the next section header was met; findNextSection returns it again
  NoSection = 3,    // no section was found yet
};

class LocaleFile {
 public:
  // Longest line accepted, without its CR LF. Each line costs one read of at most
  // kLineReadBytes bytes, so the CR of the longest line is the last byte read.
  static constexpr std::size_t kMaxLineBytes = 4095;
  static constexpr std::size_t kLineReadBytes = kMaxLineBytes + 1;

  LocaleFile();
  ~LocaleFile();
  LocaleFile(const LocaleFile&) = delete;
  LocaleFile& operator=(const LocaleFile&) = delete;

  // Opens an existing file for reading and writing, exclusively; never creates one. A
  // missing file, a read-only file or one that another holder has open all fail alike.
  bool open(const std::string& path);
  // Closes the file if it is open; the destructor does the same.
  void close();
  bool isOpen() const;

  // The line that starts at byte `pos` (without CR LF) and the offset of the line after
  // it. False at or beyond the end of the file, and for a line longer than kMaxLineBytes.
  bool readLine(std::uint64_t pos, std::string& line, std::uint64_t& next);

  // The name of the next section header, scanning from the remembered positions.
  bool findNextSection(std::string& name);

  // The next key line of the current section. With trimValue, leading blanks of the value
  // are removed; with requireSection, NoSection is returned before any section was found.
  ReadKeyResult readNextKey(std::string& key, std::string& value, bool trimValue,
                            bool requireSection);

  // Replaces the first line of `key` in the first section named `section` that holds it,
  // as "key = value" CR LF; without such a line, appends CR LF, "[section]" CR LF and the
  // key line at the end. Every other byte stays. Afterwards scanning starts from the
  // beginning again. False when the file is not open, when the line would be longer than
  // kMaxLineBytes or the value holds a CR or LF (the file would no longer read back as
  // written; it is left unchanged), or when writing fails.
  bool writeKey(std::string_view section, std::string_view key, std::string_view value);

 private:
  ReadKeyResult readNextKeyLine(std::string& key, std::string& value, bool trimValue,
                                bool requireSection, std::uint64_t& lineStart);
  bool replaceLine(std::uint64_t lineStart, std::uint64_t lineEnd, const std::string& newLine);
  bool appendSection(std::string_view section, const std::string& line);

  std::unique_ptr<ExclusiveFile> file_;
  std::uint64_t sectionStart_ = 0;  // offset after the header found last; 0 = none yet
  std::uint64_t readPos_ = 0;       // offset after the last key line, or of a stopping header
};

}  // namespace ostrel
