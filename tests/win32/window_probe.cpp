// ostrel-window-probe.exe: what a Windows user sees of the visible top-level windows, for
// the GUI smoke test (run under wine beside the program). One line per window, fields
// separated by tabs: window handle, the first window of its owner chain (the window itself
// when it has no owner; a dialog may sit on a hidden helper window of the platform's own,
// whose owner is the program's window), whether it is the foreground
// window, its caption, and the texts of its controls joined by " | ". (A window's icon is
// not asked here: wine answers WM_GETICON from another process with none; the smoke test
// reads the icon that the X window carries instead.)
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kAnswerTimeoutMs = 2000;

std::string textOf(HWND window) {
  char text[1024] = {};
  DWORD_PTR length = 0;
  // Asked with a timeout: a window of a busy program must not stop the probe.
  if (SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &length) == 0) {
    return {};
  }
  return std::string(text, static_cast<std::size_t>(length));
}

BOOL CALLBACK addControlText(HWND control, LPARAM texts) {
  const std::string text = textOf(control);
  if (IsWindowVisible(control) && !text.empty()) {
    auto* all = reinterpret_cast<std::string*>(texts);
    if (!all->empty()) {
      *all += " | ";
    }
    *all += text;
  }
  return TRUE;
}

BOOL CALLBACK printWindow(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) {
    return TRUE;
  }
  std::string texts;
  EnumChildWindows(window, addControlText, reinterpret_cast<LPARAM>(&texts));
  std::printf("%p\t%p\t%d\t%s\t%s\n", static_cast<void*>(window),
              static_cast<void*>(GetAncestor(window, GA_ROOTOWNER)),
              GetForegroundWindow() == window ? 1 : 0, textOf(window).c_str(), texts.c_str());
  return TRUE;
}

}  // namespace

int main() {
  EnumWindows(printWindow, 0);
  return 0;
}
