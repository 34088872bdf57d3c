// Trace transport on Windows: one WM_COPYDATA message per line to the top-level window
// titled "IPCTrace". The data is the text with its zero byte, the message's dwData the tag.
// The window is looked up anew for every line; without one the line is dropped and 0 is
// returned.
#include <windows.h>

#include <cstring>

#include "pipeline/trace.h"

namespace ostrel {

TraceChannel::TraceChannel() = default;

TraceChannel::~TraceChannel() = default;

int TraceChannel::traceText(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  HWND viewer = FindWindowW(nullptr, L"IPCTrace");
  if (viewer == nullptr) {
    return 0;
  }
  COPYDATASTRUCT data{};
  data.dwData = kTraceTag;
  data.cbData = static_cast<DWORD>(std::strlen(text) + 1);
  data.lpData = const_cast<char*>(text);
  return static_cast<int>(SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
}

}  // namespace ostrel
