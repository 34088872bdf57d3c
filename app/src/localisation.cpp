/*
 * Loads the locale file into the dialog's texts, the interface strings and the last-used paths,
 * table-driven: each known section lists its keys and where each value goes. Sections and keys
 * outside the tables are skipped, and a key met twice keeps its later value. saveLastPaths writes
 * the two paths back into the same file.
 */
#include "app/localisation.h"

#include <array>
#include <span>

#include "app/locale_file.h"

namespace ostrel {

namespace {

// Where the value of one key goes.
enum class Target { Caption, Control, Text, SourcePath, ResultPath };

// Only the field its target needs is read: controlId for Control and `text` for Text.
struct KeyRule {
  std::string_view key;
  Target target;
  int controlId = 0;                     // Target::Control
  // A pointer to a UiTexts string member, applied to the object at apply time.
  std::string UiTexts::*text = nullptr;  // Target::Text
};

constexpr std::array kTotalKeys{
    KeyRule{"AppName", Target::Caption},
    KeyRule{"Loadbtn", Target::Control, kBrowseSourceButtonId},
    KeyRule{"Savebtn", Target::Control, kBrowseResultButtonId},
    KeyRule{"Convertbtn", Target::Control, kConvertButtonId},
    KeyRule{"MenuItemAbout", Target::Text, 0, &UiTexts::aboutItem},
    KeyRule{"CheckMark", Target::Control, kAddMarkCheckBoxId},
};

constexpr std::array kRelatedKeys{
    KeyRule{"RelatedName", Target::Text, 0, &UiTexts::progressTitle},
    KeyRule{"Cancelbtn", Target::Text, 0, &UiTexts::cancelLabel},
};

constexpr std::array kStringOptionsKeys{
    KeyRule{kKeyResultPath, Target::ResultPath},
    KeyRule{kKeySourcePath, Target::SourcePath},
};

constexpr std::array kMessagesKeys{
    KeyRule{"ErrAuOpen", Target::Text, 0, &UiTexts::errAuOpen},
    KeyRule{"ErrThread", Target::Text, 0, &UiTexts::errThread},
    KeyRule{"ErrSysFile", Target::Text, 0, &UiTexts::errSysFile},
    KeyRule{"ErrOpenFile", Target::Text, 0, &UiTexts::errOpenFile},
    KeyRule{"ErrOpenLib", Target::Text, 0, &UiTexts::errOpenLib},
    KeyRule{"ErrLibType", Target::Text, 0, &UiTexts::errLibType},
    KeyRule{"MessageTh1", Target::Text, 0, &UiTexts::breakByUser},
    KeyRule{"MessageTh2", Target::Text, 0, &UiTexts::readError},
    KeyRule{"MessageTh3", Target::Text, 0, &UiTexts::invalidCounter},
    KeyRule{"MessageTh4", Target::Text, 0, &UiTexts::success},
    KeyRule{"MessageTh5", Target::Text, 0, &UiTexts::noVideo},
    KeyRule{"MessageTh6", Target::Text, 0, &UiTexts::aboutText},
};

struct SectionRules {
  std::string_view name;
  std::span<const KeyRule> keys;
};

constexpr std::array kSections{
    SectionRules{kSectionTotal, kTotalKeys},
    SectionRules{kSectionRelated, kRelatedKeys},
    SectionRules{kSectionStringOptions, kStringOptionsKeys},
    SectionRules{kSectionMessages, kMessagesKeys},
};

// Names are compared exactly, case included.
const SectionRules* findSection(std::string_view name) {
  for (const SectionRules& section : kSections) {
    if (section.name == name) {
      return &section;
    }
  }
  return nullptr;
}

class ValueApplier {
 public:
  ValueApplier(DialogTexts& dialog, UiTexts& texts, LastPaths& paths)
      : dialog_(dialog), texts_(texts), paths_(paths) {}

  // The first rule whose key equals the read key is applied; the reader has already removed every
  // blank and tab from the key.
  void apply(const SectionRules& section, const std::string& key, const std::string& value) {
    for (const KeyRule& rule : section.keys) {
      if (rule.key == key) {
        apply(rule, value);
        return;
      }
    }
  }

 private:
  void apply(const KeyRule& rule, const std::string& value) {
    switch (rule.target) {
      case Target::Caption:
        dialog_.setCaption(value);
        break;
      case Target::Control:
        dialog_.setControlText(rule.controlId, value);
        break;
      case Target::Text:
        // Writes the value into the member this rule names.
        texts_.*rule.text = value;
        break;
      case Target::SourcePath:
        paths_.source = value;
        break;
      case Target::ResultPath:
        paths_.result = value;
        break;
    }
  }

  DialogTexts& dialog_;
  UiTexts& texts_;
  LastPaths& paths_;
};

}  // namespace

bool applyLocaleFile(DialogTexts& dialog, UiTexts& texts, LastPaths& paths,
                     const std::string& localePath) {
  // Both texts are reset before the file is opened, so they hold their defaults even when the file
  // is missing or lacks these keys; the other texts are left untouched.
  texts.progressTitle = kDefaultProgressTitle;
  texts.cancelLabel = kDefaultCancelLabel;
  LocaleFile file;
  if (!file.open(localePath)) {
    return false;
  }
  ValueApplier applier(dialog, texts, paths);
  std::string name;
  std::string key;
  std::string value;
  while (file.findNextSection(name)) {
    const SectionRules* section = findSection(name);
    if (section == nullptr) {
      continue;
    }
    // The loop stops at the next header or the end of the file, and the reader leaves its position
    // on that header so the outer loop finds it.
    while (file.readNextKey(key, value, true, true) == ReadKeyResult::KeyRead) {
      applier.apply(*section, key, value);
    }
  }
  file.close();
  return true;
}

// Each writeKey rescans the file from the top; the result path is written first and the source
// path second.
bool saveLastPaths(const std::string& startFolder, const std::string& sourcePath,
                   const std::string& resultPath) {
  LocaleFile file;
  if (!file.open(startFolder + std::string(kLocaleFileName))) {
    return false;
  }
  // Each write is tried even when the other fails; errors are not shown to the user.
  const bool resultWritten = file.writeKey(kSectionStringOptions, kKeyResultPath, resultPath);
  const bool sourceWritten = file.writeKey(kSectionStringOptions, kKeySourcePath, sourcePath);
  file.close();
  return resultWritten && sourceWritten;
}

}  // namespace ostrel
