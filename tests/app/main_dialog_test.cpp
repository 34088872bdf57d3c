// The main dialog and the progress dialog driven through a scripted window system.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/dialog_conversion_ui.h"
#include "app/main_dialog.h"
#include "fake_window_system.h"
#include "locale_test_support.h"

namespace ostrel {
namespace {

using test::joinPath;

// Fixture: a temporary folder serves as the working directory, with a scripted window system, a
// progress dialog and a MainDialog. The dialog's job starter records each job and then runs
// afterJob.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    std::string dir = folder.folder();
    // folder() ends with a separator. After dropping it, startFolder is expected to give the
    // separator back.
    dir.pop_back();  // the working directory has no final separator
    windows.workingDir = dir;
    // The fake window system is given the progress dialog, whose creation, caption and controls it
    // then records.
    windows.progress = &progress;
  }

  // Opens the dialog and types the two paths into the boxes.
  void openWith(const std::string& source, const std::string& result) {
    ASSERT_TRUE(dialog.onInitDialog());
    windows.setControlText(DialogId::Main, kSourcePathEditId, source);
    windows.setControlText(DialogId::Main, kResultPathEditId, result);
  }

  std::vector<std::string> messageTexts() const {
    std::vector<std::string> shown;
    for (const auto& m : windows.messages) {
      shown.push_back(m.text);
    }
    return shown;
  }

  test::TempFolder folder;
  test::FakeWindowSystem windows;
  UiTexts texts;
  // Members are constructed in declaration order, so windows and texts already exist when progress
  // and dialog are built from them.
  ProgressDialog progress{windows, texts};
  std::vector<ConversionJob> jobs;
  std::function<void()> afterJob;  // what the worker does once it has the job
  // The job starter records the job first, so a job counts as started even when afterJob throws.
  MainDialog dialog{windows, texts, [this](ConversionJob job) {
                      jobs.push_back(job);
                      if (afterJob) {
                        afterJob();
                      }
                    }};
};

TEST_F(DialogTest, OpensWithBuiltInTextsWithoutLocaleFile) {
  ASSERT_TRUE(dialog.onInitDialog());
  // Without locale.ini, the boxes show the built-in drive-letter paths. The system menu gets a
  // separator and the About item with id 105.
  EXPECT_EQ(windows.text(DialogId::Main, kSourcePathEditId), "h:\\record.bin");
  EXPECT_EQ(windows.text(DialogId::Main, kResultPathEditId), "c:\\video.avi");
  EXPECT_EQ(windows.captions.count(DialogId::Main), 0u);  // the template's caption stays
  EXPECT_EQ(windows.systemMenu, (std::vector<std::string>{"-", "105:About Ostrel Decoder"}));
  EXPECT_EQ(dialog.startFolder(), folder.folder());
  EXPECT_EQ(dialog.tempWavPath(), "c:\\~au.wav");
  // The progress dialog exists, hidden, initialised with the built-in texts.
  EXPECT_TRUE(windows.progressCreated);
  // The progress dialog is created during initialisation but stays hidden. Its caption, Cancel
  // text and 0..100 range come from the built-in texts.
  EXPECT_FALSE(windows.visible[DialogId::Progress]);
  EXPECT_EQ(windows.captions[DialogId::Progress], "Encode processing");
  EXPECT_EQ(windows.text(DialogId::Progress, kCancelButtonId), "Cancel");
  EXPECT_EQ(windows.progressRange, std::make_pair(0, 100));
}

TEST_F(DialogTest, OpensWithLocaleFileTextsAndPaths) {
  const std::string source = joinPath({"", "media", "record.bin"});
  const std::string result = joinPath({"", "out", "video.avi"});
  // Note the crossed key names: DecodeFilePath fills the result box and ResultFilePath fills the
  // source box. The empty MenuItemAbout removes the About entry.
  test::writeBytes(folder.localePath(),
                   "[Total]\r\nAppName = Decoder\r\nConvertbtn = Go\r\nMenuItemAbout = \r\n"
                   "[Related]\r\nRelatedName = Working\r\nCancelbtn = Stop\r\n"
                   "[StringOptions]\r\nDecodeFilePath = " +
                       result + "\r\nResultFilePath = " + source + "\r\n");
  ASSERT_TRUE(dialog.onInitDialog());
  EXPECT_EQ(windows.captions[DialogId::Main], "Decoder");
  EXPECT_EQ(windows.text(DialogId::Main, kConvertButtonId), "Go");
  EXPECT_EQ(windows.text(DialogId::Main, kSourcePathEditId), source);
  EXPECT_EQ(windows.text(DialogId::Main, kResultPathEditId), result);
  EXPECT_TRUE(windows.systemMenu.empty());  // empty About text: no item, no separator
  EXPECT_EQ(windows.captions[DialogId::Progress], "Working");
  EXPECT_EQ(windows.text(DialogId::Progress, kCancelButtonId), "Stop");
}

TEST_F(DialogTest, DestroySavesWholeBoxTextsIntoExistingLocaleFile) {
  test::writeBytes(folder.localePath(), "[Total]\r\nAppName = Decoder\r\n");
  // Far beyond the 127 bytes an edit box once gave.
  const std::string source = joinPath({"", std::string(200, 's'), "record.bin"});
  const std::string result = joinPath({"", std::string(300, 'r'), "video.avi"});
  openWith(source, result);
  // onDestroy also destroys the progress dialog and stores the box texts as the dialog's paths.
  dialog.onDestroy();
  EXPECT_TRUE(windows.progressDestroyed);
  EXPECT_EQ(dialog.sourcePath(), source);
  EXPECT_EQ(dialog.resultPath(), result);
  const std::string saved = test::readBytes(folder.localePath());
  EXPECT_NE(saved.find("DecodeFilePath = " + result + "\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ResultFilePath = " + source + "\r\n"), std::string::npos) << saved;
}

TEST_F(DialogTest, DestroyWithoutLocaleFileCreatesNone) {
  // Closing without a locale.ini saves nothing and creates no file.
  openWith("a", "b");
  dialog.onDestroy();
  EXPECT_FALSE(std::filesystem::exists(folder.localePath()));
}

TEST_F(DialogTest, LongWorkingDirectoryIsKeptWhole) {
  // A working directory of over 300 bytes becomes the start folder whole, with a separator
  // appended.
  windows.workingDir = joinPath({"", std::string(150, 'w'), std::string(150, 'v')});
  ASSERT_TRUE(dialog.onInitDialog());
  EXPECT_EQ(dialog.startFolder(), windows.workingDir + kPathSeparator);
}

TEST_F(DialogTest, BrowsingSetsPathOrResetsTheBoxWhenCancelled) {
  ASSERT_TRUE(dialog.onInitDialog());
  // Typed but not yet read: a cancelled dialog puts the stored path back.
  windows.setControlText(DialogId::Main, kSourcePathEditId, "typed");
  windows.setControlText(DialogId::Main, kResultPathEditId, "typed");
  // No answer is scripted, so both file dialogs count as cancelled. Each box gets back the stored
  // path rather than the typed text.
  dialog.onBrowseSource();
  dialog.onBrowseResult();
  EXPECT_EQ(windows.text(DialogId::Main, kSourcePathEditId), "h:\\record.bin");
  EXPECT_EQ(windows.text(DialogId::Main, kResultPathEditId), "c:\\video.avi");

  const std::string chosenSource = joinPath({"", "cards", "record.bin"});
  const std::string chosenResult = joinPath({"", "films", "trip.avi"});
  windows.openAnswer = chosenSource;
  windows.saveAnswer = chosenResult;
  dialog.onBrowseSource();
  dialog.onBrowseResult();
  EXPECT_EQ(windows.text(DialogId::Main, kSourcePathEditId), chosenSource);
  EXPECT_EQ(windows.text(DialogId::Main, kResultPathEditId), chosenResult);
  // Choosing a result moves the temporary WAV path into the result's folder, under "~au.wav".
  EXPECT_EQ(dialog.tempWavPath(), joinPath({"", "films", "~au.wav"}));
  EXPECT_TRUE(windows.messages.empty());
}

// One press of Convert: the typed paths, scripted answers to questions in order, the folders the
// fake reports as existing or failing to create, and the messages, created folders and job
// expected.
struct ConvertCase {
  const char* name;
  std::string source;
  std::string result;
  std::vector<MessageAnswer> answers;
  std::vector<std::string> existing;     // folders that exist before
  std::vector<std::string> uncreatable;  // folders whose creation fails
  std::vector<std::string> expectedMessages;
  std::vector<std::string> expectedCreated;
  bool expectJob;
};

// kSame and kCreate are compared byte for byte with the shown message texts, spelling included.
const std::string kSame = "The same disk or path for input and output! Continue?";
const std::string kCreate = "There is no such path, creat it?";
const std::string kLongFolder = std::string(180, 'L');

// Case notes: a bare file name is refused without a question. A result in the source's folder asks
// to go on. A missing folder asks once, then each level is created outermost first (/out/a, then
// /out/a/b). A failed creation adds a message naming the folder with a final separator. Long names
// pass unshortened.
const std::vector<ConvertCase> kConvertCases = {
    {"bare result file name",
     joinPath({"", "in", "r.bin"}),
     "video.avi",
     {},
     {},
     {},
     {"Incorrect path to result file"},
     {},
     false},
    {"existing result folder",
     joinPath({"", "in", "r.bin"}),
     joinPath({"", "out", "v.avi"}),
     {},
     {"", joinPath({"", "out"})},
     {},
     {},
     {},
     true},
    {"same folder, user goes on",
     joinPath({"", "in", "r.bin"}),
     joinPath({"", "in", "v.avi"}),
     {MessageAnswer::Yes},
     {"", joinPath({"", "in"})},
     {},
     {kSame},
     {},
     true},
    {"same folder, user declines",
     joinPath({"", "in", "r.bin"}),
     joinPath({"", "in", "v.avi"}),
     {MessageAnswer::No},
     {"", joinPath({"", "in"})},
     {},
     {kSame},
     {},
     false},
    {"missing folder two levels deep, created level by level",
     joinPath({"", "in", "r.bin"}),
     joinPath({"", "out", "a", "b", "v.avi"}),
     {MessageAnswer::Yes},
     {"", joinPath({"", "out"})},
     {},
     {kCreate},
     {joinPath({"", "out", "a"}), joinPath({"", "out", "a", "b"})},
     true},
    {"missing folder, user declines",
     joinPath({"", "in", "r.bin"}),
     joinPath({"", "out", "v.avi"}),
     {MessageAnswer::No},
     {""},
     {},
     {kCreate},
     {},
     false},
    {"folder that cannot be created",
     joinPath({"", "in", "r.bin"}),
     joinPath({"", "locked", "v.avi"}),
     {MessageAnswer::Yes},
     {""},
     {joinPath({"", "locked"})},
     {kCreate, "Cannot create the folder " + joinPath({"", "locked", ""})},
     {},
     false},
    {"long paths pass whole",
     joinPath({"", kLongFolder, "r.bin"}),
     joinPath({"", kLongFolder, kLongFolder, "v.avi"}),
     {MessageAnswer::Yes},
     {"", joinPath({"", kLongFolder})},
     {},
     {kCreate},
     {joinPath({"", kLongFolder, kLongFolder})},
     true},
};

// Paths with drive letters, where the platform's paths have them.
const std::vector<ConvertCase> kDriveCases = {
    // The built-in source on the recorder's drive: a result in that drive's root asks,
    // the built-in result on another drive does not.
    {"built-in source, result in the root of its drive",
     "h:\\record.bin",
     "h:\\video.avi",
     {MessageAnswer::Yes},
     {"h:"},
     {},
     {kSame},
     {},
     true},
    {"built-in source and result", "h:\\record.bin", "c:\\video.avi", {}, {"c:"}, {}, {}, {}, true},
};

TEST_F(DialogTest, ConvertChecksPathsBeforeStartingTheJob) {
  std::vector<ConvertCase> cases = kConvertCases;
  // The drive-letter cases run only where the path separator is a backslash.
  if (kPathSeparator == '\\') {
    cases.insert(cases.end(), kDriveCases.begin(), kDriveCases.end());
  }
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake's state and the recorded jobs are reset for each case. The dialog is initialised
    // again through openWith.
    windows.messages.clear();
    windows.createdFolders.clear();
    windows.existingFolders = {c.existing.begin(), c.existing.end()};
    windows.uncreatableFolders = {c.uncreatable.begin(), c.uncreatable.end()};
    windows.answers = {c.answers.begin(), c.answers.end()};
    jobs.clear();
    openWith(c.source, c.result);
    dialog.onConvert();
    EXPECT_EQ(messageTexts(), c.expectedMessages);
    EXPECT_EQ(windows.createdFolders, c.expectedCreated);
    // Every scripted answer must be used up: no question more or fewer than listed.
    EXPECT_TRUE(windows.answers.empty());
    ASSERT_EQ(jobs.size(), c.expectJob ? 1u : 0u);
    if (c.expectJob) {
      EXPECT_EQ(jobs[0].sourcePath, c.source);
      EXPECT_EQ(jobs[0].resultPath, c.result);
      // The job's temporary WAV file is "~avi.wav" in the result's folder, not the "~au.wav" that
      // tempWavPath shows.
      EXPECT_EQ(jobs[0].tempWavPath, folderOf(c.result) + "~avi.wav");
    }
  }
}

TEST_F(DialogTest, JobCarriesSettingsAsTheyWereWhenConvertWasPressed) {
  test::writeBytes(folder.localePath(), "[Messages]\r\nMessageTh4 = Done\r\n");
  windows.existingFolders = {"", joinPath({"", "out"})};
  openWith(joinPath({"", "in", "r.bin"}), joinPath({"", "out", "v.avi"}));
  // The mark checkbox is ticked only while Convert is pressed. The job must keep addMark set after
  // it is cleared.
  windows.checked.insert({DialogId::Main, kAddMarkCheckBoxId});
  dialog.onConvert();
  windows.checked.clear();  // ticking afterwards changes nothing of the job
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].addMark);
  EXPECT_EQ(jobs[0].startFolder, folder.folder());
  EXPECT_EQ(jobs[0].framePeriodMs, 40u);
  // The job's messages take MessageTh4 from locale.ini, while noVideo, absent from the file, keeps
  // its built-in text.
  EXPECT_EQ(jobs[0].messages.success, "Done");
  EXPECT_EQ(jobs[0].messages.noVideo, "There are no video data in source file");
}

TEST(DialogFolders, ChosenFoldersSplitLocaleFileFromSystemFiles) {
  test::TempFolder working;
  test::TempFolder system;
  test::TempFolder config;
  test::writeBytes(config.localePath(), "[Total]\r\nAppName = Mine\r\n");
  test::writeBytes(working.localePath(), "[Total]\r\nAppName = Not mine\r\n");
  test::FakeWindowSystem windows;
  std::string dir = working.folder();
  dir.pop_back();
  windows.workingDir = dir;
  UiTexts texts;
  ProgressDialog progress{windows, texts};
  windows.progress = &progress;
  std::vector<ConversionJob> jobs;
  std::string seenWorkingFolder;
  // The folder chooser receives the working folder with its separator and returns separate system
  // and configuration folders.
  MainDialog dialog{windows, texts, [&](ConversionJob job) { jobs.push_back(job); },
                    [&](const std::string& workingFolder) {
                      seenWorkingFolder = workingFolder;
                      return DialogFolders{system.folder(), config.folder()};
                    }};
  ASSERT_TRUE(dialog.onInitDialog());
  EXPECT_EQ(seenWorkingFolder, working.folder());
  // The caption comes from the configuration folder's locale.ini, not the working folder's.
  EXPECT_EQ(windows.captions[DialogId::Main], "Mine");
  windows.existingFolders = {"", joinPath({"", "out"})};
  windows.setControlText(DialogId::Main, kSourcePathEditId, joinPath({"", "in", "r.bin"}));
  windows.setControlText(DialogId::Main, kResultPathEditId, joinPath({"", "out", "v.avi"}));
  dialog.onConvert();
  ASSERT_EQ(jobs.size(), 1u);
  // The job's start folder is the chosen system folder, not the working folder.
  EXPECT_EQ(jobs[0].startFolder, system.folder());
  dialog.onDestroy();
  // Saving at close goes into the configuration folder's file only. The working folder's file
  // stays unchanged, and the system folder gets no locale.ini.
  EXPECT_NE(test::readBytes(config.localePath())
                .find("ResultFilePath = " + joinPath({"", "in", "r.bin"})),
            std::string::npos);
  EXPECT_EQ(test::readBytes(working.localePath()), "[Total]\r\nAppName = Not mine\r\n");
  EXPECT_FALSE(std::filesystem::exists(system.localePath()));
}

TEST_F(DialogTest, ThreadThatCannotStartIsReported) {
  // When the thread does not start, the dialog reports "Error thread start" as an application
  // message. The job starter is never called, so no job is recorded.
  windows.threadStarts = false;
  windows.existingFolders = {"", joinPath({"", "out"})};
  openWith(joinPath({"", "in", "r.bin"}), joinPath({"", "out", "v.avi"}));
  dialog.onConvert();
  ASSERT_EQ(windows.messages.size(), 1u);
  EXPECT_TRUE(windows.messages[0].application);
  EXPECT_EQ(windows.messages[0].text, "Error thread start");
  EXPECT_TRUE(jobs.empty());
}

// A failure that escapes the conversion on its thread is shown as a failed output; the
// program goes on.
TEST_F(DialogTest, FailureEscapingTheWorkerIsShownAsASystemError) {
  // The worker throws after the job is recorded. The dialog shows a system error naming the result
  // file and "out of memory", and onConvert returns normally.
  afterJob = [] { throw std::bad_alloc(); };
  windows.existingFolders = {"", joinPath({"", "out"})};
  const std::string result = joinPath({"", "out", "v.avi"});
  openWith(joinPath({"", "in", "r.bin"}), result);
  dialog.onConvert();
  EXPECT_EQ(jobs.size(), 1u);
  ASSERT_EQ(windows.messages.size(), 1u);
  EXPECT_TRUE(windows.messages[0].application);
  EXPECT_EQ(windows.messages[0].text, " System error \n" + result + ": out of memory");
}

TEST_F(DialogTest, DispatchHandlesItsCommandsOnly) {
  ASSERT_TRUE(dialog.onInitDialog());
  // Command 1, the Cancel button id and the platform close command are left to default handling,
  // and the dialog is not ended.
  EXPECT_FALSE(dialog.onCommand(1));
  EXPECT_FALSE(dialog.onCommand(kCancelButtonId));
  EXPECT_FALSE(dialog.onSystemCommand(0xF060));  // the platform's own close command
  EXPECT_FALSE(windows.endResult.has_value());

  // The About item shows an owned, non-application message with the version text and the About
  // caption.
  EXPECT_TRUE(dialog.onSystemCommand(kAboutMenuItemId));
  ASSERT_EQ(windows.messages.size(), 1u);
  EXPECT_FALSE(windows.messages[0].application);
  EXPECT_TRUE(windows.messages[0].owned);
  EXPECT_EQ(windows.messages[0].text, "Ostrel Decoder version 1.2.0 ");
  EXPECT_EQ(windows.messages[0].caption, "About Ostrel Decoder");

  windows.saveAnswer = joinPath({"", "x", "y.avi"});
  EXPECT_TRUE(dialog.onCommand(kBrowseResultButtonId));
  EXPECT_EQ(dialog.resultPath(), *windows.saveAnswer);
  // The close command ends the dialog with result 2.
  EXPECT_TRUE(dialog.onCommand(kCloseCommandId));
  EXPECT_EQ(windows.endResult, 2);
}

TEST_F(DialogTest, CancelTwiceActsAsOnceAndNextRunStartsClear) {
  ASSERT_TRUE(dialog.onInitDialog());
  DialogConversionUi ui(windows, progress);
  CancelFlags& flags = ui.cancelFlags();
  EXPECT_FALSE(flags.cancelRequested);
  EXPECT_FALSE(flags.readerAbort);
  // A second press changes nothing more. Both flags end up set.
  progress.onCancelButton();
  progress.onCancelButton();
  EXPECT_TRUE(flags.cancelRequested);
  EXPECT_TRUE(flags.readerAbort);
  // The worker clears the flag at the start of the next run.
  flags.cancelRequested = false;
  EXPECT_FALSE(progress.cancelRequested());
  // So does the dialog's initialisation.
  progress.onCancelButton();
  // Initialising the progress dialog again also clears a pending cancel.
  EXPECT_TRUE(progress.OnInitDialog());
  EXPECT_FALSE(progress.cancelRequested());
}

TEST_F(DialogTest, WorkerProtocolReachesTheProgressDialog) {
  ASSERT_TRUE(dialog.onInitDialog());
  DialogConversionUi ui(windows, progress);
  // The worker-side interface drives the fake's progress position, bad-frame counter, main-window
  // enabling and progress visibility.
  ui.setProgress(37);
  ui.setBadFrameText("4");
  ui.enableOwner(false);
  ui.showProgress(true);
  EXPECT_EQ(windows.progressPosition, 37);
  EXPECT_EQ(windows.text(DialogId::Progress, kBadFramesCounterId), "4");
  EXPECT_FALSE(windows.enabled[DialogId::Main]);
  EXPECT_TRUE(windows.visible[DialogId::Progress]);
  ui.showProgress(false);
  ui.enableOwner(true);
  EXPECT_FALSE(windows.visible[DialogId::Progress]);
  EXPECT_TRUE(windows.enabled[DialogId::Main]);
  // Messages from the worker are owned by the progress dialog's owner, keep the empty caption
  // passed in, and return the fake's Ok answer.
  EXPECT_EQ(ui.messageBox(true, "File successfully created", "", MessageButtons::Ok),
            MessageAnswer::Ok);
  ASSERT_EQ(windows.messages.size(), 1u);
  EXPECT_TRUE(windows.messages[0].owned);
  EXPECT_EQ(windows.messages[0].caption, "");
}

}  // namespace
}  // namespace ostrel
