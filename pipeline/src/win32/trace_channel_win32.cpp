// Trace transport on Windows: one WM_COPYDATA message per line to the top-level window
// titled with the viewer's name ("IPCTrace"). The data is the text with its zero byte, the
// message's dwData the tag. The window is looked up anew for every line; without one the
// line is dropped and 0 is returned. The message is sent with a short time limit and not at
// all to a window that has stopped answering, so a viewer that hangs never holds up a run;
// such a line is dropped and counted.
#include <windows.h>

#include <cstring>
#include <string>

#include "pipeline/trace.h"

namespace ostrel {
namespace {

// How long a line may wait for the viewer to take it.
constexpr UINT kSendTimeoutMs = 50;

}  // namespace

TraceChannel::TraceChannel() : TraceChannel(kTraceViewerName) {}

TraceChannel::TraceChannel(std::string viewerName) : viewerName_(std::move(viewerName)) {}

TraceChannel::~TraceChannel() = default;

int TraceChannel::traceText(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  const std::wstring title(viewerName_.begin(), viewerName_.end());  // the names are ASCII
  HWND viewer = FindWindowW(nullptr, title.c_str());
  if (viewer == nullptr) {
    return 0;
  }
  COPYDATASTRUCT data{};
  data.dwData = kTraceTag;
  data.cbData = static_cast<DWORD>(std::strlen(text) + 1);
  data.lpData = const_cast<char*>(text);
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                          SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeoutMs, &answer) == 0) {
    ++dropped_;
    return 0;
  }
  dropped_ = 0;
  return static_cast<int>(answer);
}

}  // namespace ostrel
