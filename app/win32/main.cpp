// ostrel_decoder.exe: the dialog program. Its entry point runs the main dialog modally and
// ends with exit code 1 when the dialog closes.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include "app/dialog_conversion_ui.h"
#include "app/main_dialog.h"
#include "app/progress_dialog.h"
#include "pipeline/conversion_job.h"
#include "pipeline/trace.h"
#include "resource.h"
#include "win32_window_system.h"

namespace ostrel {
namespace {

// Everything the program's dialogs and its worker share, for the whole run of the program.
class DecoderApplication {
 public:
  explicit DecoderApplication(HINSTANCE instance)
      : windows(instance),
        progress(windows, texts),
        ui(windows, progress),
        dialog(windows, texts, [this](ConversionJob job) { convert(std::move(job)); }) {
    windows.setProgressDialog(&progress);
  }

  Win32WindowSystem windows;
  UiTexts texts;
  ProgressDialog progress;
  ConversionPipeline pipeline;
  DialogConversionUi ui;
  MainDialog dialog;

 private:
  // The worker thread's procedure: one whole conversion. The pipeline refuses a second run
  // while one holds it.
  void convert(ConversionJob job) {
    TraceChannel trace;
    runConversion(pipeline, job, ui, trace);
  }
};

// The program's icon in a window's caption and on its taskbar button.
void showProgramIcon(HWND window) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  const auto load = [&](int sizeX, int sizeY) {
    return reinterpret_cast<LPARAM>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_PROGRAM_ICON),
                                               IMAGE_ICON, GetSystemMetrics(sizeX),
                                               GetSystemMetrics(sizeY), LR_SHARED));
  };
  SendMessageA(window, WM_SETICON, ICON_SMALL, load(SM_CXSMICON, SM_CYSMICON));
  SendMessageA(window, WM_SETICON, ICON_BIG, load(SM_CXICON, SM_CYICON));
}

INT_PTR CALLBACK mainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* app = reinterpret_cast<DecoderApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_INITDIALOG:
      app = reinterpret_cast<DecoderApplication*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
      app->windows.setMainWindow(window);
      showProgramIcon(window);
      if (!app->dialog.onInitDialog()) {
        return FALSE;
      }
      showProgramIcon(app->windows.progressWindow());
      return TRUE;
    case WM_DESTROY:
      if (app != nullptr) {
        app->dialog.onDestroy();
      }
      return FALSE;
    case WM_COMMAND:
      return app != nullptr && HIWORD(wParam) == BN_CLICKED && app->dialog.onCommand(LOWORD(wParam))
                 ? TRUE
                 : FALSE;
    case WM_SYSCOMMAND:
      return app != nullptr && app->dialog.onSystemCommand(static_cast<int>(wParam)) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

}  // namespace
}  // namespace ostrel

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
  // Deliberately never destroyed: a worker still running when the dialog closes keeps
  // using it until the process ends.
  auto* app = new ostrel::DecoderApplication(instance);
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN_DIALOG), nullptr, ostrel::mainProcedure,
                  reinterpret_cast<LPARAM>(app));
  return ostrel::kProgramExitCode;
}
