// The result path check before a conversion: refusals, questions and folder creation.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/path_check.h"
#include "app/ui_texts.h"
#include "locale_test_support.h"

namespace ostrel {
namespace {

// Paths in the tests are written with "/" and turned into the platform's form.
std::string native(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '/', kPathSeparator);
  return p;
}

// A folder tree in memory; a folder can only be created inside an existing one.
class FakeFolders : public FolderSystem {
 public:
  explicit FakeFolders(std::set<std::string> existing) : existing_(std::move(existing)) {}
  bool exists(const std::string& folder) override { return existing_.contains(trim(folder)); }
  bool create(const std::string& folder) override {
    created.push_back(folder);
    const std::string parent = trim(folderOf(folder));
    if (refuseAll || (!parent.empty() && !existing_.contains(parent))) {
      return false;
    }
    return existing_.insert(folder).second;
  }
  std::vector<std::string> created;
  bool refuseAll = false;

 private:
  static std::string trim(std::string folder) {
    if (folder.size() > 1 && folder.back() == kPathSeparator) {
      folder.pop_back();
    }
    return folder;
  }
  std::set<std::string> existing_;
};

// Answers every question with the same answer and remembers what was shown.
class ScriptedQuestions : public PathQuestions {
 public:
  explicit ScriptedQuestions(bool answer) : answer_(answer) {}
  void inform(std::string_view text) override { shown.emplace_back(text); }
  bool askYesNo(std::string_view text) override {
    shown.emplace_back(text);
    return answer_;
  }
  // Each call returns its fixed answer. Both inform and askYesNo texts go into shown in call
  // order, so a test can check which texts appeared and in what sequence.
  std::vector<std::string> shown;

 private:
  bool answer_;
};

struct Case {
  const char* name;
  std::string source;
  std::string result;
  bool answer;
  ResultPathCheck outcome;
  std::vector<std::string_view> shown;
  std::string tempWav;  // empty: left unchanged
  std::vector<std::string> created;
};

const std::vector<Case> kCases = {
    {"bare file name",
     "/in/r.bin",
     "video.avi",
     true,
     ResultPathCheck::NoResultFolder,
     {kIncorrectResultPathText},
     "",
     {}},
    {"other folder, existing",
     "/in/r.bin",
     "/out/v.avi",
     true,
     ResultPathCheck::Accepted,
     {},
     "/out/~avi.wav",
     {}},
    {"same folder, declined",
     "/in/r.bin",
     "/in/v.avi",
     false,
     ResultPathCheck::SameFolderDeclined,
     {kSameFolderText},
     "",
     {}},
    {"same folder, accepted",
     "/in/r.bin",
     "/in/v.avi",
     true,
     ResultPathCheck::Accepted,
     {kSameFolderText},
     "/in/~avi.wav",
     {}},
    {"root of both",
     "/r.bin",
     "/v.avi",
     true,
     ResultPathCheck::Accepted,
     {kSameFolderText},
     "/~avi.wav",
     {}},
    {"source is the result folder itself, not longer than it",
     "/in/",
     "/in/v.avi",
     true,
     ResultPathCheck::Accepted,
     {},
     "/in/~avi.wav",
     {}},
    {"source without folder",
     "r.bin",
     "/out/v.avi",
     true,
     ResultPathCheck::Accepted,
     {},
     "/out/~avi.wav",
     {}},
    {"missing folder, declined",
     "/in/r.bin",
     "/out/new/v.avi",
     false,
     ResultPathCheck::CreateDeclined,
     {kCreateFolderText},
     "/out/new/~avi.wav",
     {}},
    {"missing folder, one level",
     "/in/r.bin",
     "/out/new/v.avi",
     true,
     ResultPathCheck::Accepted,
     {kCreateFolderText},
     "/out/new/~avi.wav",
     {"/out/new"}},
    {"missing folder two levels deep, created level by level",
     "/in/r.bin",
     "/out/a/b/v.avi",
     true,
     ResultPathCheck::Accepted,
     {kCreateFolderText},
     "/out/a/b/~avi.wav",
     {"/out/a/b", "/out/a", "/out/a/b"}},
};

TEST(CheckResultPath, RefusesAsksAndCreatesAsNeeded) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeFolders folders({native("/"), native("/in"), native("/out")});
    ScriptedQuestions questions(c.answer);
    std::string tempWav = "unchanged";
    EXPECT_EQ(checkResultPath(native(c.source), native(c.result), questions, folders, tempWav),
              c.outcome);
    EXPECT_EQ(questions.shown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
    // An empty expected tempWav means checkResultPath must not write it. Seeding it with
    // "unchanged" shows whether it did.
    EXPECT_EQ(tempWav, c.tempWav.empty() ? "unchanged" : native(c.tempWav));
    std::vector<std::string> created;
    for (const std::string& f : c.created) {
      created.push_back(native(f));
    }
    EXPECT_EQ(folders.created, created);
  }
}

// With refuseAll every create call fails. The one create-folder question is still the only text
// shown, so a failed creation shows no further message and asks nothing again.
TEST(CheckResultPath, FolderThatCannotBeCreatedEndsWithoutRetrying) {
  FakeFolders folders({native("/")});
  folders.refuseAll = true;
  ScriptedQuestions questions(true);
  std::string tempWav;
  EXPECT_EQ(checkResultPath(native("/in/r.bin"), native("/x/y/v.avi"), questions, folders, tempWav),
            ResultPathCheck::FolderNotCreated);
  EXPECT_EQ(questions.shown, std::vector<std::string>{std::string(kCreateFolderText)});
  EXPECT_EQ(folders.created.size(), 3u);  // whole folder once, then each level once
}

TEST(CreateFolderLevels, CreatesMissingLevelsOnDisk) {
  test::TempFolder dir;
  const std::string target = dir.folder() + native("a/b/c/");
  // Uses the real disk through test::TempFolder and localFolders(). The target ends in a separator
  // and needs three new levels, so exists must accept that trailing separator too.
  EXPECT_TRUE(createFolderLevels(target, localFolders()));
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_TRUE(localFolders().exists(target));
}

TEST(StartFolder, EndsInOneSeparator) {
  // startFolderFrom adds a separator only when one is missing, so the root stays a single
  // separator.
  EXPECT_EQ(startFolderFrom(native("/home/user")), native("/home/user/"));
  EXPECT_EQ(startFolderFrom(native("/")), native("/"));
  const std::string current = currentStartFolder();
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.back(), kPathSeparator);
  EXPECT_TRUE(std::filesystem::equivalent(current, std::filesystem::current_path()));
  // folderOf keeps the trailing separator and gives an empty string for a name with no folder.
  EXPECT_EQ(folderOf(native("/a/b.avi")), native("/a/"));
  EXPECT_EQ(folderOf("b.avi"), "");
}

}  // namespace
}  // namespace ostrel
