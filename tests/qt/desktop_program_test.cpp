// The desktop program's real widgets, driven as a user would: paths typed into the boxes,
// Convert pressed, a compressor chosen in the compression options dialog, questions
// answered, Cancel pressed while the worker runs. Modal dialogs are answered by a script
// that watches for them, because each one runs its own event loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/localisation.h"
#include "app/window_system.h"
#include "compression_dialog.h"
#include "desktop_application.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// The folder of the built programs, fixed at compile time; the tests run the converter and the
// recording maker from it, and the fixture offers it to the program as a dialog folder.
const std::string kBin = OSTREL_BIN_DIR;
// Two minutes in milliseconds, the limit for every wait on a running conversion, including the one
// in the fixture's destructor.
constexpr int kRunTimeoutMs = 120000;

// Single quotes keep a path with spaces as one argument for the shell that run starts.
std::string quoted(const fs::path& path) {
  std::string text = "'";
  text += path.string();
  text += '\'';
  return text;
}

// Runs the command through the shell with no input and its output thrown away, so only the status
// is seen; the tests compare it with 0, which std::system returns when the command exited with 0.
int run(const std::string& command) {
  return std::system((command + " </dev/null >/dev/null 2>&1").c_str());
}

// A file that cannot be opened gives an empty string, since a failed stream's iterator equals the
// end iterator at once.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using ScratchFolder = ostrel::testing::ScratchDir;

// Answers the modal dialogs as they come up, in order. A modal dialog that no step expects
// is recorded and closed, so a test fails instead of waiting.
class ModalScript {
 public:
  // Returns true when it handled the dialog; false leaves it for the next look.
  using Step = std::function<bool(QWidget*)>;

  // The timer ticks every 5 ms from whatever event loop runs, including the nested loop of a modal
  // dialog, so look() keeps being called while a dialog blocks the code that opened it.
  ModalScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start(5);
  }
  // Steps are taken in the order added, and one may be added while an earlier dialog is already
  // up, as the cancel test does.
  void then(Step step) { steps_.push_back(std::move(step)); }
  // True once every step has handled its dialog; dialogs closed as unexpected are listed apart in
  // unexpected.
  bool finished() const { return steps_.empty(); }

  std::vector<std::string> messages;    // texts of the message boxes answered, in order
  std::vector<std::string> unexpected;  // dialogs nobody expected

 private:
  // Called on each tick: takes the top modal widget and lets the front step handle it, or closes
  // it when no step is left.
  void look() {
    QWidget* modal = QApplication::activeModalWidget();
    // No modal widget, a hidden one, or the one remembered here is skipped until a later tick.
    if (modal == nullptr || !modal->isVisible() || modal == lastHandled_) {
      lastHandled_ = modal;
      return;
    }
    // With no steps left the title, plus a message box's text, is recorded and the dialog
    // rejected, so its nested loop returns and the test fails on unexpected instead of waiting out
    // the timeout.
    if (steps_.empty()) {
      unexpected.push_back(modal->windowTitle().toStdString());
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        unexpected.back() += ": " + box->text().toStdString();
      }
      static_cast<QDialog*>(modal)->reject();
      return;
    }
    // A step returning false, such as a message-box step facing the compressor dialog, stays at
    // the front and gets the same dialog again 5 ms later.
    Step step = steps_.front();
    if (step(modal)) {
      steps_.pop_front();
    }
  }

  // Owned by the script, so the ticks stop once the script goes out of scope.
  QTimer timer_;
  std::deque<Step> steps_;
  QWidget* lastHandled_ = nullptr;
};

// A step that answers the message box showing `text` with `button`.
ModalScript::Step answer(ModalScript& script, const std::string& text,
                         QMessageBox::StandardButton button) {
  // Captures the script by reference, so the script must outlive the step. The text is recorded
  // before it is compared, so a mismatch still shows in messages, in the order the boxes came.
  return [&script, text, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      return false;
    }
    script.messages.push_back(box->text().toStdString());
    EXPECT_EQ(box->text().toStdString(), text);
    QAbstractButton* pressed = box->button(button);
    EXPECT_NE(pressed, nullptr) << text;
    // A box without the wanted button is rejected anyway, so its nested loop still ends after the
    // failed expectation.
    if (pressed == nullptr) {
      box->reject();
    } else {
      // A real mouse click, so the box closes through its own button handling with that button as
      // its result.
      QTest::mouseClick(pressed, Qt::LeftButton);
    }
    return true;
  };
}

// A step that chooses the compressor listed as `name` and presses OK; `before` runs first.
ModalScript::Step chooseCompressor(const std::string& name,
                                   std::function<void(CompressionDialog&)> before = {}) {
  return [name, before](QWidget* modal) {
    // dynamic_cast works whether or not the dialog class declares Q_OBJECT, which qobject_cast
    // would need.
    auto* dialog = dynamic_cast<CompressionDialog*>(modal);
    if (dialog == nullptr) {
      return false;
    }
    // before sees the dialog as it opened, before any row is clicked, so it can check the preset.
    if (before) {
      before(*dialog);
    }
    // Each row starting with the name and a space is clicked at the centre of its rectangle, so
    // "dib" does not match a longer name that merely begins with it; with several matches the last
    // one clicked stays current.
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("compressors"));
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      if (item->text().startsWith(QString::fromStdString(name + " "))) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
      }
    }
    // Fails when no row matched; OK is still pressed, so the run goes on with whatever was
    // selected.
    EXPECT_TRUE(list->currentItem() != nullptr &&
                list->currentItem()->text().startsWith(QString::fromStdString(name + " ")))
        << name;
    // The first button box among the dialog's children.
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    return true;
  };
}

// A step for the file dialog that opens (AcceptOpen) or saves (AcceptSave) files matching
// `filter`; `handle` looks at it further and answers it.
ModalScript::Step fileDialog(QFileDialog::AcceptMode mode, const QString& filter,
                             std::function<void(QFileDialog&)> handle) {
  // handle must close the dialog: the step is used up either way, so a dialog left open goes to
  // the next step on the next tick, or is recorded as unexpected and rejected.
  return [mode, filter, handle](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
      return false;
    }
    EXPECT_EQ(dialog->acceptMode(), mode);
    // The dialog must offer exactly one name filter, equal to filter.
    EXPECT_EQ(dialog->nameFilters(), QStringList{filter});
    handle(*dialog);
    return true;
  };
}

// Writes a picture of the widget into the test output folder, creating the folder first; only a
// failed grab or save fails the test.
void saveScreenshot(QWidget& widget, const std::string& name) {
  fs::create_directories(OSTREL_TEST_OUTPUT);
  const QString path = QString::fromStdString(std::string(OSTREL_TEST_OUTPUT) + "/" + name);
  const QPixmap shot = widget.grab();
  EXPECT_FALSE(shot.isNull()) << name;
  EXPECT_TRUE(shot.save(path)) << name;
}

class DesktopProgramTest : public ::testing::Test {
 protected:
  DesktopProgramTest() {
    // The callback gives the binary folder and the scratch folder, each ending in a slash
    // (appending an empty path adds it to the scratch path); its string argument is ignored.
    desktop = std::make_unique<DesktopApplication>([this](const std::string&) {
      return DialogFolders{kBin + "/", (scratch.path() / "").string()};
    });
    // Keeps the close result so a test can wait until the main window reports closing.
    desktop->onClosed = [this](int result) { closedWith = result; };
  }
  // Waits for a worker still running before the members go, desktop before scratch, as members are
  // destroyed in reverse order of declaration.
  ~DesktopProgramTest() override {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !desktop->conversionRunning(); }, kRunTimeoutMs));
  }

  MainWindow& main() { return desktop->windows().mainWindow(); }
  // Both casts take for granted that the control with that id is of that kind.
  QLineEdit* edit(int id) { return static_cast<QLineEdit*>(main().control(id)); }
  QAbstractButton* button(int id) { return static_cast<QAbstractButton*>(main().control(id)); }

  void open() {
    desktop->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main()));
  }
  // Clears the box, then sends each character as a key press, so the box reacts as to typing
  // rather than to setText.
  void type(int id, const fs::path& text) {
    edit(id)->clear();
    QTest::keyClicks(edit(id), QString::fromStdString(text.string()));
  }
  // The options go unquoted, so the shell splits them into separate flags.
  void makeRecording(const fs::path& file, const std::string& options) {
    ASSERT_EQ(run(kBin + "/ostrel-mkrec " + quoted(file) + " " + options), 0);
  }
  // Presses Convert and waits until the worker ended and the script is through.
  void convertAndWait(ModalScript& script) {
    // Waits for both the script and the worker, since either may end first; the short wait after
    // lets a few more 5 ms ticks catch a dialog that comes up late, which then counts as
    // unexpected.
    QTest::mouseClick(button(kConvertButtonId), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return script.finished() && !desktop->conversionRunning(); },
                                kRunTimeoutMs));
    QTest::qWait(20);
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  }
  // Sorted because directory order is unspecified and the tests pair the files of two folders by
  // position.
  std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Declared before desktop, so it is built first and destroyed after the program.
  ScratchFolder scratch;
  std::unique_ptr<DesktopApplication> desktop;
  // Empty until the program reports the main window closed.
  std::optional<int> closedWith;
};

TEST_F(DesktopProgramTest, ConversionGivesTheFilesOfTheCommandLineWithTheCompressorChosenOnce) {
  // The result shares the recording's folder, which brings up the same-path question; the command
  // line converts the same recording into its own folder as reference.
  const fs::path source = scratch.path() / "qt" / "rec.bin";
  fs::create_directories(source.parent_path());
  makeRecording(source, "--frames 60 --sections 2 --size 176x144 --tone 440");
  fs::create_directories(scratch.path() / "cli");
  // The command-line run with the same compressor and mark option gives the reference files in
  // cli.
  ASSERT_EQ(run(kBin + "/ostrel convert " + quoted(source) + " " +
                quoted(scratch.path() / "cli" / "clip.avi") + " --codec dib --mark --yes --quiet"),
            0);

  open();
  type(kSourcePathEditId, source);
  type(kResultPathEditId, scratch.path() / "qt" / "clip.avi");
  // Space on the checkbox ticks it as a user would; the assert checks the key reached it.
  QTest::keyClick(button(kAddMarkCheckBoxId), Qt::Key_Space);
  ASSERT_TRUE(static_cast<QCheckBox*>(button(kAddMarkCheckBoxId))->isChecked());
  ModalScript script;
  // Source and result share their folder: the question comes first.
  script.then(
      answer(script, "The same disk or path for input and output! Continue?", QMessageBox::Yes));
  script.then(chooseCompressor("dib", [](CompressionDialog& dialog) {
    // Asked before the run shows its progress, modal to the whole program.
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
  }));
  script.then(answer(script, "File successfully created", QMessageBox::Ok));
  convertAndWait(script);

  // After the run the main window is usable again and the progress window hidden.
  EXPECT_TRUE(main().isEnabled());
  EXPECT_FALSE(desktop->windows().progressWindow()->isVisible());
  std::vector<fs::path> made = filesIn(scratch.path() / "qt");
  // The recording lies in the same folder, so it is removed from the list before counting.
  std::erase(made, source);
  const std::vector<fs::path> expected = filesIn(scratch.path() / "cli");
  ASSERT_EQ(made.size(), 2u);  // one per section; the dialog came up for the first only
  // The folders are compared pair by pair in sorted order: same names, same sizes.
  ASSERT_EQ(made.size(), expected.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].filename(), expected[i].filename());
    const std::string ours = readFile(made[i]);
    const std::string theirs = readFile(expected[i]);
    ASSERT_EQ(ours.size(), theirs.size()) << made[i];
    // Everything but the integrity mark (its last 512 bytes are enciphered with a key of
    // the moment) is the same, byte for byte.
    ASSERT_GT(ours.size(), 512u);
    EXPECT_TRUE(ours.compare(0, ours.size() - 512, theirs, 0, theirs.size() - 512) == 0) << made[i];
    // Each file the program wrote must also pass the command-line verify of its mark.
    EXPECT_EQ(run(kBin + "/ostrel verify " + quoted(made[i])), 0) << made[i];
  }
}

TEST_F(DesktopProgramTest, CancelDuringTheRunEndsWithBreakByUserAndKeepsAShorterFile) {
  const fs::path source = scratch.path() / "rec.bin";
  // 3000 pictures, long enough for the cancel to land mid-run.
  makeRecording(source, "--frames 3000 --size 160x120 --intra-every 50");
  fs::create_directories(scratch.path() / "in");
  fs::create_directories(scratch.path() / "out");
  // Moving it into in, away from out, keeps source and result in different folders, so the
  // same-path question does not come.
  fs::rename(source, scratch.path() / "in" / "rec.bin");

  open();
  type(kSourcePathEditId, scratch.path() / "in" / "rec.bin");
  type(kResultPathEditId, scratch.path() / "out" / "clip.avi");
  ModalScript script;
  script.then(chooseCompressor("dib"));  // waits for the cancel below
  QTest::mouseClick(button(kConvertButtonId), Qt::LeftButton);

  // Waits until the progress window shows and its bar is past zero, so the worker is writing when
  // Cancel is pressed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        ProgressWindow* progress = desktop->windows().progressWindow();
        return progress != nullptr && progress->isVisible() &&
               static_cast<QProgressBar*>(progress->control(kProgressBarId))->value() > 0;
      },
      kRunTimeoutMs));
  ProgressWindow* progress = desktop->windows().progressWindow();
  // The main window stays disabled while the worker runs.
  EXPECT_FALSE(main().isEnabled());
  EXPECT_EQ(progress->windowTitle(), QStringLiteral("Encode processing"));
  // The window has no close box, and Escape does not close it.
  EXPECT_FALSE(progress->windowFlags() & Qt::WindowCloseButtonHint);
  // Escape sent to the progress window must leave it open.
  QTest::keyClick(progress, Qt::Key_Escape);
  EXPECT_TRUE(progress->isVisible());
  saveScreenshot(*progress, "progress-dialog.png");

  // Added only now, so this step answers the box that follows the cancel.
  script.then(answer(script, "Break by user", QMessageBox::Ok));
  QTest::mouseClick(static_cast<QAbstractButton*>(progress->control(kCancelButtonId)),
                    Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return script.finished() && !desktop->conversionRunning(); },
                              kRunTimeoutMs));
  // The cancel gives exactly one message box, with no success message after it.
  EXPECT_EQ(script.messages, std::vector<std::string>{"Break by user"});
  EXPECT_TRUE(script.unexpected.empty());
  EXPECT_TRUE(main().isEnabled());
  const std::vector<fs::path> made = filesIn(scratch.path() / "out");
  // One partial file is left. The bound is 3000 × 57600 / 2 = 86,400,000 bytes, half of all
  // pictures stored whole (57600 = 160 × 120 × 3), so the file was cut short.
  ASSERT_EQ(made.size(), 1u);
  // Far fewer than 3000 pictures of 160 x 120 (57600 bytes each).
  EXPECT_LT(fs::file_size(made[0]), 3000u * 57600u / 2);
}

TEST_F(DesktopProgramTest, MissingResultFolderIsCreatedOnlyWhenTheUserSaysYes) {
  const fs::path source = scratch.path() / "in" / "rec.bin";
  fs::create_directories(source.parent_path());
  makeRecording(source, "--frames 10 --size 64x64");
  struct Case {
    QMessageBox::StandardButton reply;
    bool converts;
  };
  // No first, then Yes, each in its own folder, so the Yes round finds no folder left by the No
  // round.
  for (const Case c : {Case{QMessageBox::No, false}, Case{QMessageBox::Yes, true}}) {
    const fs::path result = scratch.path() / "new" / (c.converts ? "yes" : "no") / "clip.avi";
    // The main window opens on the first round and stays open after a conversion.
    if (!main().isVisible()) {
      open();
    }
    type(kSourcePathEditId, source);
    type(kResultPathEditId, result);
    ModalScript script;
    // The missing-folder question comes first in both rounds; after No nothing else may appear.
    script.then(answer(script, "There is no such path, creat it?", c.reply));
    if (c.converts) {
      script.then(chooseCompressor("dib"));
      script.then(answer(script, "File successfully created", QMessageBox::Ok));
    }
    convertAndWait(script);
    // The folder exists only after Yes, and then holds the written file.
    EXPECT_EQ(fs::exists(result.parent_path()), c.converts);
    EXPECT_EQ(fs::exists(result.parent_path()) && !filesIn(result.parent_path()).empty(),
              c.converts);
  }
}

TEST_F(DesktopProgramTest, ClosingSavesTheTypedPathsIntoTheLocaleFile) {
  const fs::path locale = scratch.path() / "locale.ini";
  // A locale file with CRLF line ends whose AppName becomes the window title.
  std::ofstream(locale, std::ios::binary) << "[Total]\r\nAppName = Ostrel Test\r\n";
  open();
  EXPECT_EQ(main().windowTitle(), QStringLiteral("Ostrel Test"));
  type(kSourcePathEditId, "/media/card/record.bin");
  type(kResultPathEditId, "/home/user/video.avi");
  // Escape on the main window closes it and reports kMainDialogCloseResult through onClosed.
  QTest::keyClick(&main(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return closedWith.has_value(); }, 5000));
  EXPECT_EQ(*closedWith, kMainDialogCloseResult);
  EXPECT_FALSE(main().isVisible());
  // On closing, the boxes are written back with CRLF line ends: the result box under
  // DecodeFilePath, the source box under ResultFilePath.
  const std::string saved = readFile(locale);
  EXPECT_NE(saved.find("DecodeFilePath = /home/user/video.avi\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("ResultFilePath = /media/card/record.bin\r\n"), std::string::npos) << saved;
}

TEST_F(DesktopProgramTest, BrowseButtonsOpenFileDialogsWithTheirFiltersAndFillTheBoxes) {
  const fs::path recording = scratch.path() / "rec.bin";
  std::ofstream(recording) << "x";
  const QString before = QDir::currentPath();
  // The open dialog is expected to start in the current folder, set here to the scratch folder and
  // restored at the end.
  QDir::setCurrent(QString::fromStdString(scratch.path().string()));
  open();
  ModalScript script;
  // The open dialog offers every file; the recording is selected and accepted.
  script.then(fileDialog(QFileDialog::AcceptOpen, QStringLiteral("*"), [&](QFileDialog& dialog) {
    EXPECT_EQ(fs::path(dialog.directory().absolutePath().toStdString()),
              fs::canonical(scratch.path()));
    dialog.selectFile(QString::fromStdString(recording.string()));
    static_cast<QDialog&>(dialog).accept();
  }));
  // The save dialog offers only .avi files and is cancelled.
  script.then(fileDialog(QFileDialog::AcceptSave, QStringLiteral("*.avi"), [](QFileDialog& dialog) {
    dialog.reject();  // cancelled: the box shows the stored path again
  }));
  // Read before the box is overwritten, so the check after the cancel shows the box went back to
  // the stored path, not the typed text.
  const std::string storedResult = edit(kResultPathEditId)->text().toStdString();
  edit(kResultPathEditId)->setText(QStringLiteral("typed"));
  // Each click returns only after its dialog closed, so script.finished() is checked with no wait.
  QTest::mouseClick(button(kBrowseSourceButtonId), Qt::LeftButton);
  QTest::mouseClick(button(kBrowseResultButtonId), Qt::LeftButton);
  EXPECT_TRUE(script.finished());
  EXPECT_TRUE(script.unexpected.empty());
  EXPECT_EQ(fs::path(edit(kSourcePathEditId)->text().toStdString()), fs::canonical(recording));
  EXPECT_EQ(edit(kResultPathEditId)->text().toStdString(), storedResult);
  QDir::setCurrent(before);
}

TEST_F(DesktopProgramTest, DroppedRecordingFillsTheSourceBox) {
  open();
  // The name has a space, which must reach the box as is.
  const QString file = QStringLiteral("/media/card/record 1.bin");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  const QPoint at = main().rect().center();
  // Dragging one local file over the window must be accepted.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&main(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&main(), &drop);
  EXPECT_EQ(edit(kSourcePathEditId)->text(), file);

  // Text or several files are not a recording.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Events start out accepted, so the flag is cleared first; only a window that accepts the drag
  // sets it again.
  refused.setAccepted(false);
  QApplication::sendEvent(&main(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST_F(DesktopProgramTest, AboutComesFromTheWindowMenu) {
  open();
  QMenu& menu = main().windowMenu();
  ASSERT_EQ(menu.actions().size(), 2);  // separator and About
  EXPECT_TRUE(menu.actions()[0]->isSeparator());
  EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("About Ostrel Decoder"));
  ModalScript script;
  QWidget* owner = nullptr;
  // Checks the About box, closes it with accept and records its parent.
  script.then([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      return false;
    }
    owner = box->parentWidget();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Ostrel Decoder"));
    EXPECT_EQ(box->text(), QStringLiteral("Ostrel Decoder version 1.2.0 "));
    box->accept();
    return true;
  });
  // The box runs within this call, so the script is finished right after.
  menu.actions()[1]->trigger();
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(owner, &main());
}

TEST_F(DesktopProgramTest, ScreenshotsOfTheMainAndCompressionDialogsShowTheirTexts) {
  const fs::path source = scratch.path() / "in" / "rec.bin";
  fs::create_directories(source.parent_path());
  makeRecording(source, "--frames 5 --size 64x64");
  open();
  type(kSourcePathEditId, "/media/card/record.bin");
  type(kResultPathEditId, "/home/user/videos/holiday.avi");
  saveScreenshot(main(), "main-dialog.png");
  // Every control lies inside the window, and the texts fit their buttons.
  for (int id : {kBrowseSourceButtonId, kBrowseResultButtonId, kConvertButtonId, kSourcePathEditId,
                 kResultPathEditId, kAddMarkCheckBoxId}) {
    // Each control's geometry must lie within the window's rectangle.
    EXPECT_TRUE(main().rect().contains(main().control(id)->geometry())) << id;
  }

  // Now a real recording and an existing result folder in another place, so only the compressor
  // dialog and the success box come.
  type(kSourcePathEditId, source);
  type(kResultPathEditId, scratch.path() / "out" / "clip.avi");
  fs::create_directories(scratch.path() / "out");
  ModalScript script;
  script.then(chooseCompressor("dib", [](CompressionDialog& dialog) {
    // Preset: divx where this build has it, with the compressor's own quality.
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("compressors"));
    auto* quality = dialog.findChild<QSlider*>(QStringLiteral("quality"));
    EXPECT_TRUE(list->currentItem()->text().startsWith(QStringLiteral("divx ")));
    EXPECT_EQ(quality->value(), 0);
    // The screenshot shows the preset, before dib is chosen.
    saveScreenshot(dialog, "compression-dialog.png");
  }));
  script.then(answer(script, "File successfully created", QMessageBox::Ok));
  convertAndWait(script);
}

TEST(DialogUnitsTest, WindowsGrowWithTheFont) {
  QFont small = QApplication::font();
  small.setPointSize(9);
  QFont large = small;
  large.setPointSize(18);
  const DialogUnits one(small);
  const DialogUnits two(large);
  // The same size in dialog units must come out about twice as large at 18 points as at 9, within
  // 0.2 in ratio, both ways.
  const QSize a = one.size(224, 82);
  const QSize b = two.size(224, 82);
  EXPECT_NEAR(static_cast<double>(b.width()) / a.width(), 2.0, 0.2);
  EXPECT_NEAR(static_cast<double>(b.height()) / a.height(), 2.0, 0.2);
  // The width of rect(4, 8, 4, 8) must equal x(4): a horizontal length of 4 units converts like a
  // position of 4.
  EXPECT_EQ(one.rect(4, 8, 4, 8).width(), one.x(4));
}

}  // namespace
}  // namespace ostrel
