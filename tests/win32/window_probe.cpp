// ostrel-window-probe.exe: what a Windows user sees of the visible top-level windows, for
// the GUI smoke test (run under wine beside the program). One line per window, fields
// separated by tabs: window handle, owner handle (0: none), whether it is the foreground
// window, whether it shows an icon in its caption, its caption, and the texts of its
// controls joined by " | ".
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

bool hasIcon(HWND window) {
  DWORD_PTR icon = 0;
  SendMessageTimeoutA(window, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &icon);
  if (icon == 0) {
    SendMessageTimeoutA(window, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &icon);
  }
  return icon != 0;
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
  std::printf("%p\t%p\t%d\t%d\t%s\t%s\n", static_cast<void*>(window),
              static_cast<void*>(GetWindow(window, GW_OWNER)),
              GetForegroundWindow() == window ? 1 : 0, hasIcon(window) ? 1 : 0,
              textOf(window).c_str(), texts.c_str());
  return TRUE;
}

}  // namespace

int main() {
  EnumWindows(printWindow, 0);
  return 0;
}
