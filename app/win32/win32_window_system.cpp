/*
 * Implements WindowSystem with Win32 dialogs, message boxes, common file dialogs, folders and
 * threads. DialogId is mapped to one of two handles: main_, which the window procedure sets
 * through setMainWindow, and progressWindow_, which progressProcedure sets at WM_INITDIALOG and
 * destroyProgressDialog clears. Message boxes and the compressor chooser use ForegroundInput with
 * main_ so windows opened by the worker thread come up active. startThread hands a heap copy of
 * the procedure to threadStart, which owns and deletes it.
 */
#include "win32_window_system.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "compressor_dialog.h"
#include "foreground_input.h"
#include "resource.h"

namespace ostrel {
namespace {

// Longest path the file dialogs return; nothing longer exists on the platform.
constexpr DWORD kFileDialogBufferSize = 32768;

// Any value not listed falls back to MB_OK.
UINT buttonsStyle(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel:
      return MB_OKCANCEL;
    case MessageButtons::YesNo:
      return MB_YESNO;
    case MessageButtons::Ok:
      break;
  }
  return MB_OK;
}

// IDOK and any other result map to Ok.
MessageAnswer answerOf(int result) {
  switch (result) {
    case IDCANCEL:
      return MessageAnswer::Cancel;
    case IDYES:
      return MessageAnswer::Yes;
    case IDNO:
      return MessageAnswer::No;
    default:
      return MessageAnswer::Ok;
  }
}

// Takes ownership of the procedure that startThread allocated; it is deleted when the procedure
// returns.
DWORD WINAPI threadStart(LPVOID parameter) {
  const std::unique_ptr<std::function<void()>> procedure(
      static_cast<std::function<void()>*>(parameter));
  (*procedure)();
  return 0;
}

}  // namespace

// Doubles the buffer until the name fits, for example from 260 to 520 characters. A truncated name
// returns the full buffer size, so only a length below the size proves the whole name fitted.
// Returns an empty string on failure.
std::string programPath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {
      return std::string(buffer.data(), length);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The callback reads main_ when the dialog is shown, so it sees the handle set after construction.
Win32WindowSystem::Win32WindowSystem(HINSTANCE instance)
    : instance_(instance),
      chooser_(std::make_unique<SaveOptionsChooser>([this] { return main_; })) {}

Win32WindowSystem::~Win32WindowSystem() = default;

// Any id other than Main gives the progress window, which is null before its creation and after it
// is destroyed.
HWND Win32WindowSystem::windowOf(DialogId dialog) const {
  return dialog == DialogId::Main ? main_ : progressWindow_;
}

void Win32WindowSystem::setCaption(DialogId dialog, const std::string& text) {
  SetWindowTextA(windowOf(dialog), text.c_str());
}

void Win32WindowSystem::setControlText(DialogId dialog, int controlId, const std::string& text) {
  SetDlgItemTextA(windowOf(dialog), controlId, text.c_str());
}

// One extra character holds the terminator; the string is then cut to what GetWindowTextA actually
// copied, or to empty if it copied nothing.
std::string Win32WindowSystem::controlText(DialogId dialog, int controlId) {
  HWND control = GetDlgItem(windowOf(dialog), controlId);
  const int length = GetWindowTextLengthA(control);
  if (length <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

bool Win32WindowSystem::isChecked(DialogId dialog, int controlId) {
  return IsDlgButtonChecked(windowOf(dialog), controlId) == BST_CHECKED;
}

void Win32WindowSystem::appendSystemMenuSeparator() {
  AppendMenuA(GetSystemMenu(main_, FALSE), MF_SEPARATOR, 0, nullptr);
}

void Win32WindowSystem::appendSystemMenuItem(int itemId, const std::string& text) {
  AppendMenuA(GetSystemMenu(main_, FALSE), MF_STRING, static_cast<UINT_PTR>(itemId), text.c_str());
}

// Message boxes may come from the worker thread; they come up as the foreground window
// with the keyboard focus, over the main dialog.
MessageAnswer Win32WindowSystem::messageBox(bool owned, const std::string& text,
                                            const std::string& caption, MessageButtons buttons) {
  // The input state stays attached only while the box is open; with owned false the box has no
  // owner window.
  const ForegroundInput input(main_);
  return answerOf(MessageBoxA(owned ? main_ : nullptr, text.c_str(), caption.c_str(),
                              buttonsStyle(buttons) | MB_SETFOREGROUND));
}

MessageAnswer Win32WindowSystem::applicationMessage(const std::string& text,
                                                    MessageButtons buttons) {
  // The caption is the program's full path, or empty if it cannot be read.
  const std::string caption = programPath();
  const ForegroundInput input(main_);
  return answerOf(MessageBoxA(nullptr, text.c_str(), caption.c_str(),
                              buttonsStyle(buttons) | MB_ICONEXCLAMATION | MB_SETFOREGROUND));
}

// The buffer is prefilled with initialName, cut to fit and left zero-terminated. Returns the
// chosen full path, or nullopt when the user cancels or the dialog fails.
std::optional<std::string> Win32WindowSystem::fileDialog(const std::string& initialName,
                                                         bool save) {
  std::vector<char> file(kFileDialogBufferSize, '\0');
  initialName.copy(file.data(), file.size() - 1);
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = main_;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
  if (!chosen) {
    return std::nullopt;
  }
  return std::string(file.data());
}

std::optional<std::string> Win32WindowSystem::openFileDialog(const std::string& initialName) {
  return fileDialog(initialName, false);
}

std::optional<std::string> Win32WindowSystem::saveFileDialog(const std::string& initialName) {
  return fileDialog(initialName, true);
}

// The first call gives the size including the terminator. If the second call needs more room, or
// fails, the result is an empty string.
std::string Win32WindowSystem::workingDirectory() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) {
    return {};
  }
  std::string directory(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, directory.data());
  directory.resize(length < size ? length : 0);
  return directory;
}

bool Win32WindowSystem::folderExists(const std::string& folder) {
  std::string path = folder;
  // A final separator is dropped before GetFileAttributesA, so "D:\out\" is tested as "D:\out".
  // Paths of three characters or fewer keep it, so a drive root such as "C:\" stays intact.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/') && path.size() > 3) {
    path.pop_back();
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32WindowSystem::createFolder(const std::string& folder) {
  // Creates a single level only: it fails when the folder already exists or its parent is missing,
  // which createFolderLevels handles.
  return CreateDirectoryA(folder.c_str(), nullptr) != 0;
}

// The heap copy is freed here only when CreateThread fails; otherwise threadStart owns it. The
// handle is closed at once, so the thread is never joined.
bool Win32WindowSystem::startThread(std::function<void()> procedure) {
  auto* owned = new std::function<void()>(std::move(procedure));
  HANDLE thread = CreateThread(nullptr, 0, threadStart, owned, 0, nullptr);
  if (thread == nullptr) {
    delete owned;
    return false;
  }
  CloseHandle(thread);
  return true;
}

void Win32WindowSystem::endDialog(int result) {
  EndDialog(main_, result);
}

// The instance pointer is stored at WM_INITDIALOG, and earlier messages find a null self. Only a
// click on the cancel button is handled.
INT_PTR CALLBACK Win32WindowSystem::progressProcedure(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
  auto* self = reinterpret_cast<Win32WindowSystem*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<Win32WindowSystem*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->progressWindow_ = window;
      return self->progress_ != nullptr ? self->progress_->OnInitDialog() : TRUE;
    case WM_COMMAND:
      if (self != nullptr && self->progress_ != nullptr && LOWORD(wParam) == IDC_CANCEL &&
          HIWORD(wParam) == BN_CLICKED) {
        self->progress_->onCancelButton();
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// A modeless dialog with no owner; progressProcedure sets progressWindow_ during this call, at
// WM_INITDIALOG.
bool Win32WindowSystem::createProgressDialog() {
  return CreateDialogParamA(instance_, MAKEINTRESOURCEA(IDD_PROGRESS_DIALOG), nullptr,
                            progressProcedure, reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Win32WindowSystem::destroyProgressDialog() {
  if (progressWindow_ != nullptr) {
    DestroyWindow(progressWindow_);
    progressWindow_ = nullptr;
  }
}

void Win32WindowSystem::showDialog(DialogId dialog, bool visible) {
  ShowWindow(windowOf(dialog), visible ? SW_SHOW : SW_HIDE);
}

// Re-enabling also brings the window to the foreground.
void Win32WindowSystem::enableDialog(DialogId dialog, bool enabled) {
  HWND window = windowOf(dialog);
  EnableWindow(window, enabled ? TRUE : FALSE);
  if (enabled) {
    SetForegroundWindow(window);
  }
}

void Win32WindowSystem::setProgressRange(DialogId dialog, int controlId, int low, int high) {
  // MAKELPARAM packs low and high into 16 bits each, so the range is limited to what fits in 16
  // bits.
  SendDlgItemMessageA(windowOf(dialog), controlId, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void Win32WindowSystem::setProgressPosition(DialogId dialog, int controlId, int position) {
  SendDlgItemMessageA(windowOf(dialog), controlId, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

CompressorChooser& Win32WindowSystem::compressorChooser() {
  return *chooser_;
}

}  // namespace ostrel
