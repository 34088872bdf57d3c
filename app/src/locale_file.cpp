/*
 * Reads and edits an INI-style file of "[section]" headers and "key = value" lines held through an
 * exclusive file. Two cursors drive the reading: sectionStart_ is the offset just past the last
 * header found, with 0 meaning none found yet, and readPos_ is where key reading stopped. Each
 * read resumes from whichever is further on. writeKey scans from the top, either replaces the
 * key's line in place or appends a new section at the end, and then resets both cursors.
 */
#include "app/locale_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "exclusive_file.h"

namespace ostrel {

namespace {

constexpr char kCr = '\r';
constexpr char kTab = '\t';
constexpr char kBlank = ' ';
constexpr char kKeySeparator = '=';
constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kKeyValueJoin = " = ";
// A line ends at its CR; the reader steps over CR and the byte after it.
constexpr std::uint64_t kLineEndBytes = 2;

// Any line holding both brackets counts as a header, wherever they stand: "x[a]y" does.
bool isSectionHeader(std::string_view line) {
  return line.find(kSectionOpen) != std::string_view::npos &&
         line.find(kSectionClose) != std::string_view::npos;
}

// "[abc]" gives "abc"; a close bracket before the open one, as in "]x[", gives an empty name.
std::string sectionName(std::string_view header) {
  const std::size_t open = header.find(kSectionOpen);
  const std::size_t close = header.find(kSectionClose);
  if (close < open) {
    return {};
  }
  return std::string(header.substr(open + 1, close - open - 1));
}

void eraseAll(std::string& text, char c) {
  std::erase(text, c);
}

// Builds "key = value" followed by CR LF.
std::string keyLine(std::string_view key, std::string_view value) {
  std::string line;
  line.reserve(key.size() + kKeyValueJoin.size() + value.size() + kLineEnd.size());
  line.append(key).append(kKeyValueJoin).append(value).append(kLineEnd);
  return line;
}

}  // namespace

LocaleFile::LocaleFile() : file_(std::make_unique<ExclusiveFile>()) {}

LocaleFile::~LocaleFile() = default;

bool LocaleFile::open(const std::string& path) {
  sectionStart_ = 0;
  readPos_ = 0;
  return file_->open(path);
}

void LocaleFile::close() {
  file_->close();
}

bool LocaleFile::isOpen() const {
  return file_->isOpen();
}

// Reads one buffer from `pos`. With "a=1\r\nb=2" at 0, the CR sits at 3, the line is "a=1" and
// `next` is 5. A short read with no CR is the last line, without an ending. A full buffer with no
// CR fails, which callers treat like the end of the file.
bool LocaleFile::readLine(std::uint64_t pos, std::string& line, std::uint64_t& next) {
  std::uint64_t length = 0;
  if (!file_->size(length) || pos >= length) {
    return false;
  }
  std::array<char, kLineReadBytes> buffer;
  std::size_t got = 0;
  if (!file_->readAt(pos, buffer.data(), buffer.size(), got) || got == 0) {
    return false;
  }
  const std::string_view bytes(buffer.data(), got);
  const std::size_t cr = bytes.find(kCr);
  if (cr != std::string_view::npos) {
    line.assign(bytes.substr(0, cr));
    // When the CR is the file's last byte, `next` lands past the end, and the following readLine
    // then fails on `pos >= length`.
    next = pos + cr + kLineEndBytes;
    return true;
  }
  if (got == buffer.size()) {
    return false;  // longer than kMaxLineBytes: the reading ends here
  }
  line.assign(bytes);
  next = length;
  return true;
}

bool LocaleFile::findNextSection(std::string& name) {
  // Starting from the larger cursor moves the search past keys already read in the current
  // section.
  std::uint64_t pos = std::max(sectionStart_, readPos_);
  std::string line;
  std::uint64_t next = 0;
  while (readLine(pos, line, next)) {
    pos = next;
    if (isSectionHeader(line)) {
      name = sectionName(line);
      // Even a header on the first line makes this non-zero, so 0 keeps meaning no section found.
      sectionStart_ = next;
      return true;
    }
  }
  return false;
}

ReadKeyResult LocaleFile::readNextKey(std::string& key, std::string& value, bool trimValue,
                                      bool requireSection) {
  std::uint64_t lineStart = 0;
  return readNextKeyLine(key, value, trimValue, requireSection, lineStart);
}

ReadKeyResult LocaleFile::readNextKeyLine(std::string& key, std::string& value, bool trimValue,
                                          bool requireSection, std::uint64_t& lineStart) {
  // Without a header found so far, no key is read.
  if (requireSection && sectionStart_ == 0) {
    return ReadKeyResult::NoSection;
  }
  std::uint64_t pos = std::max(sectionStart_, readPos_);
  std::string line;
  std::uint64_t next = 0;
  for (;;) {
    lineStart = pos;
    if (!readLine(pos, line, next)) {
      return ReadKeyResult::EndOfFile;
    }
    pos = next;
    // Tabs are removed from the whole line, the value included.
    eraseAll(line, kTab);
    const std::size_t separator = line.find(kKeySeparator);
    if (separator != std::string::npos) {
      key = line.substr(0, separator);
      // Every blank in the key is dropped, so "my key" reads as "mykey". Leading blanks of the
      // value go only when trimValue is set, and trailing blanks stay.
      eraseAll(key, kBlank);
      std::size_t valueStart = separator + 1;
      if (trimValue) {
        while (valueStart < line.size() && line[valueStart] == kBlank) {
          ++valueStart;
        }
      }
      value = line.substr(valueStart);
      readPos_ = pos;
      return ReadKeyResult::KeyRead;
    }
    // A line with '=' counts as a key even if it has brackets. Lines with neither a separator nor
    // a header are skipped.
    if (isSectionHeader(line)) {
      readPos_ = lineStart;  // findNextSection meets this header again
      return ReadKeyResult::NextSection;
    }
  }
}

bool LocaleFile::writeKey(std::string_view section, std::string_view key, std::string_view value) {
  if (!isOpen()) {
    return false;
  }
  const std::string newLine = keyLine(key, value);
  // A CR or LF in the value would split the line, so such a value, or a line over kMaxLineBytes
  // without its ending, is refused before anything is written.
  if (newLine.size() - kLineEnd.size() > kMaxLineBytes ||
      value.find_first_of(kLineEnd) != std::string_view::npos) {
    return false;
  }
  sectionStart_ = 0;
  readPos_ = 0;
  bool found = false;
  std::uint64_t foundStart = 0;
  std::uint64_t foundEnd = 0;
  std::string name;
  std::string readKey;
  std::string readValue;
  // The first section of that name holding the key is used. If none holds it, a new header is
  // appended even when a section of that name already exists.
  while (!found && findNextSection(name)) {
    if (name != section) {
      continue;
    }
    std::uint64_t lineStart = 0;
    while (readNextKeyLine(readKey, readValue, true, true, lineStart) == ReadKeyResult::KeyRead) {
      if (readKey == key) {
        found = true;
        foundStart = lineStart;
        // After a read key, readPos_ is the start of the line that follows.
        foundEnd = readPos_;
        break;
      }
    }
  }
  const bool written =
      found ? replaceLine(foundStart, foundEnd, newLine) : appendSection(section, newLine);
  sectionStart_ = 0;
  readPos_ = 0;
  return written;
}

// Reads everything after the old line, writes the new line and that rest at the old line's start,
// then truncates: with an old line of 10 bytes and a new one of 8, the file ends 2 bytes shorter.
bool LocaleFile::replaceLine(std::uint64_t lineStart, std::uint64_t lineEnd,
                             const std::string& newLine) {
  std::uint64_t length = 0;
  if (!file_->size(length)) {
    return false;
  }
  // The line's end may lie past the file's end when its CR was the last byte.
  const std::uint64_t restStart = std::min(lineEnd, length);
  std::string replacement = newLine;
  const std::uint64_t restSize = length - restStart;
  // Refuses a rest too large to fit after the new line in one string.
  if (restSize > replacement.max_size() - replacement.size()) {
    return false;
  }
  const std::size_t keep = replacement.size();
  replacement.resize(keep + static_cast<std::size_t>(restSize));
  std::size_t got = 0;
  if (!file_->readAt(restStart, replacement.data() + keep, static_cast<std::size_t>(restSize),
                     got) ||
      got != restSize) {
    return false;
  }
  // Writing first and cutting afterwards never leaves the rest of the file missing.
  return file_->writeAt(lineStart, replacement) && file_->truncate(lineStart + replacement.size());
}

bool LocaleFile::appendSection(std::string_view section, const std::string& line) {
  std::uint64_t length = 0;
  if (!file_->size(length)) {
    return false;
  }
  std::string tail;
  // The leading line end puts the header on a line of its own even when the file's last line has
  // no ending.
  tail.append(kLineEnd);
  tail.push_back(kSectionOpen);
  tail.append(section);
  tail.push_back(kSectionClose);
  tail.append(kLineEnd);
  tail.append(line);
  return file_->writeAt(length, tail);
}

}  // namespace ostrel
