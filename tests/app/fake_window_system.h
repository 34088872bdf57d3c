#pragma once
// A scripted window system: records what the dialogs show and answers the user's part
// (message boxes, file dialogs) from a script.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/path_check.h"
#include "app/progress_dialog.h"
#include "app/window_system.h"

namespace ostrel::test {

// Joins path parts with the platform's separator.
inline std::string joinPath(std::initializer_list<std::string> parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) {
      path.push_back(kPathSeparator);
    }
    path += part;
  }
  return path;
}

struct ShownMessage {
  // Set for applicationMessage; false for messageBox.
  bool application = false;  // application box (else plain box)
  bool owned = false;
  std::string text;
  std::string caption;
  MessageButtons buttons = MessageButtons::Ok;
};

class AlwaysChoose final : public CompressorChooser {
 public:
  bool choose(CompressOptions&, const Bitmap24&) override { return true; }
};

class FakeWindowSystem final : public WindowSystem {
 public:
  // --- What the dialogs showed -----------------------------------------------------------
  std::map<std::pair<DialogId, int>, std::string> controls;
  std::map<DialogId, std::string> captions;
  std::set<std::pair<DialogId, int>> checked;
  std::vector<std::string> systemMenu;  // "-" for a separator, else "<id>:<text>"
  std::vector<ShownMessage> messages;
  std::vector<std::string> createdFolders;
  std::optional<int> endResult;
  int threadsStarted = 0;
  bool progressCreated = false;
  bool progressDestroyed = false;
  std::map<DialogId, bool> visible;
  std::map<DialogId, bool> enabled;
  std::pair<int, int> progressRange{-1, -1};
  int progressPosition = -1;
  std::vector<std::string> events;  // order of creation, destruction and saving

  // --- The script ----------------------------------------------------------------------
  std::string workingDir;
  std::deque<MessageAnswer> answers;  // for the questions, in order
  std::optional<std::string> openAnswer;
  std::optional<std::string> saveAnswer;
  std::set<std::string> existingFolders;     // without a final separator
  std::set<std::string> uncreatableFolders;  // creation fails for these
  bool threadStarts = true;
  // When set, creating the progress dialog also calls its OnInitDialog, as a real dialog would on
  // creation.
  ProgressDialog* progress = nullptr;  // initialised when the dialog is created

  void setCaption(DialogId dialog, const std::string& text) override { captions[dialog] = text; }
  void setControlText(DialogId dialog, int id, const std::string& text) override {
    controls[{dialog, id}] = text;
  }
  // Uses operator[], so reading a control that was never set stores an empty entry and returns "".
  std::string controlText(DialogId dialog, int id) override { return controls[{dialog, id}]; }
  bool isChecked(DialogId dialog, int id) override { return checked.count({dialog, id}) != 0; }
  void appendSystemMenuSeparator() override { systemMenu.push_back("-"); }
  void appendSystemMenuItem(int id, const std::string& text) override {
    systemMenu.push_back(std::to_string(id) + ":" + text);
  }
  MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                           MessageButtons buttons) override {
    messages.push_back({false, owned, text, caption, buttons});
    return answer(buttons);
  }
  MessageAnswer applicationMessage(const std::string& text, MessageButtons buttons) override {
    messages.push_back({true, false, text, "", buttons});
    return answer(buttons);
  }
  // Fails the test unless the initial name is "*.*"; saveFileDialog expects "*.avi".
  std::optional<std::string> openFileDialog(const std::string& initialName) override {
    EXPECT_EQ(initialName, "*.*");
    return openAnswer;
  }
  std::optional<std::string> saveFileDialog(const std::string& initialName) override {
    EXPECT_EQ(initialName, "*.avi");
    return saveAnswer;
  }
  std::string workingDirectory() override { return workingDir; }
  bool folderExists(const std::string& folder) override {
    // A trailing separator is ignored, so "a/b" and "a/b/" count as the same folder.
    return existingFolders.count(trimmed(folder)) != 0;
  }
  // Fails for a folder listed as uncreatable, one that already exists, or one whose parent is
  // missing. A name without a separator needs no parent. On success the folder is both added to
  // existingFolders and logged in createdFolders.
  bool createFolder(const std::string& folder) override {
    const std::string f = trimmed(folder);
    const std::string parent = f.substr(0, f.find_last_of(kPathSeparator));
    if (uncreatableFolders.count(f) != 0 || existingFolders.count(f) != 0 ||
        (f.find(kPathSeparator) != std::string::npos && existingFolders.count(parent) == 0)) {
      return false;
    }
    existingFolders.insert(f);
    createdFolders.push_back(f);
    return true;
  }
  // With threadStarts false, it fails without running the procedure. Otherwise the procedure runs
  // to its end on the caller's thread.
  bool startThread(std::function<void()> procedure) override {
    if (!threadStarts) {
      return false;
    }
    ++threadsStarted;
    procedure();
    return true;
  }
  void endDialog(int result) override { endResult = result; }
  bool createProgressDialog() override {
    progressCreated = true;
    visible[DialogId::Progress] = true;  // the template's visible style
    events.push_back("progress created");
    if (progress != nullptr) {
      EXPECT_TRUE(progress->OnInitDialog());
    }
    return true;
  }
  void destroyProgressDialog() override {
    progressDestroyed = true;
    events.push_back("progress destroyed");
  }
  void showDialog(DialogId dialog, bool show) override { visible[dialog] = show; }
  void enableDialog(DialogId dialog, bool enable) override { enabled[dialog] = enable; }
  void setProgressRange(DialogId dialog, int id, int low, int high) override {
    EXPECT_EQ(dialog, DialogId::Progress);
    EXPECT_EQ(id, kProgressBarId);
    progressRange = {low, high};
  }
  void setProgressPosition(DialogId, int id, int position) override {
    EXPECT_EQ(id, kProgressBarId);
    progressPosition = position;
  }
  CompressorChooser& compressorChooser() override { return chooser_; }

  std::string text(DialogId dialog, int id) { return controls[{dialog, id}]; }

 private:
  static std::string trimmed(const std::string& folder) {
    if (!folder.empty() && folder.back() == kPathSeparator) {
      return folder.substr(0, folder.size() - 1);
    }
    return folder;
  }
  // A box with only Ok is answered Ok without using the queue. Any other question takes the next
  // queued answer. An empty queue fails the test, names the question's text and answers No.
  MessageAnswer answer(MessageButtons buttons) {
    if (buttons == MessageButtons::Ok) {
      return MessageAnswer::Ok;
    }
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << messages.back().text;
      return MessageAnswer::No;
    }
    const MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }

  AlwaysChoose chooser_;
};

}  // namespace ostrel::test
