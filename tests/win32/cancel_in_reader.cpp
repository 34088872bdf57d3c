// ostrel-cancel-in-reader.exe PERCENT: a trace viewer (the window "IPCTrace") that presses
// the progress dialog's Cancel button while the recording reader is at work, for the GUI
// smoke test. A trace line is a synchronous window message: the worker waits where it sent
// the line until the viewer answers. Once the reader's "Fpointer <percent> ..." line has
// reported PERCENT or more, the viewer clicks Cancel (BM_CLICK, handled by the program's
// user-interface thread) before it answers the next "a" line, which the reader sends for an
// audio block in the middle of its read, before it goes on to the next block. So the cancel
// lands inside the reader's work. Prints one line when it pressed; runs until it is ended.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr ULONG_PTR kTraceTag = 201527;
constexpr const char* kProgressCaption = "Encode processing";
constexpr int kCancelButtonId = 1010;
constexpr const char* kProgressPrefix = "Fpointer ";
constexpr const char* kAudioBlockLine = "a";

int g_pressAt = 0;
int g_percent = -1;  // the reader's last reported percent
bool g_pressed = false;

void pressCancelInside(const std::string& line) {
  if (line.rfind(kProgressPrefix, 0) == 0) {
    g_percent = std::atoi(line.c_str() + std::strlen(kProgressPrefix));
    return;
  }
  if (g_pressed || g_percent < g_pressAt || line != kAudioBlockLine) {
    return;
  }
  HWND progress = FindWindowA(nullptr, kProgressCaption);
  if (progress == nullptr || !IsWindowVisible(progress)) {
    return;
  }
  SendMessageA(GetDlgItem(progress, kCancelButtonId), BM_CLICK, 0, 0);
  g_pressed = true;
  std::printf("pressed Cancel inside the reader at %d %%\n", g_percent);
  std::fflush(stdout);
}

LRESULT CALLBACK viewerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data->dwData == kTraceTag && data->cbData > 0) {
      pressCancelInside(std::string(static_cast<const char*>(data->lpData), data->cbData - 1));
    }
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ostrel-cancel-in-reader PERCENT\n");
    return 2;
  }
  g_pressAt = std::atoi(argv[1]);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = viewerProcedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "OstrelCancelInReader";
  RegisterClassA(&windowClass);
  // A hidden top-level window: the trace channel finds it by its title.
  if (CreateWindowA(windowClass.lpszClassName, "IPCTrace", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                    nullptr, windowClass.hInstance, nullptr) == nullptr) {
    return 1;
  }
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    DispatchMessageA(&message);
  }
  return 0;
}
