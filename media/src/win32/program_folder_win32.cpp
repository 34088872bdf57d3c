// The running program's folder on Windows: GetModuleFileNameW with a buffer that grows
// until the whole path fits (paths beyond MAX_PATH included), then the folder in the
// system's code page.
#include <windows.h>

#include <string>
#include <vector>

#include "media/program_folder.h"

namespace ostrel {
namespace {

// The longest path the system can name (the limit of "\\?\" paths).
constexpr DWORD kLongestPath = 32768;

std::wstring programPathWide() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {  // a cut path fills the buffer exactly
      return std::wstring(buffer.data(), length);
    }
    if (buffer.size() >= kLongestPath) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

// `wide` in the system's code page; empty when a character has no exact form there (a
// best-fit or default character would name another file). A UTF-8 code page writes every
// character; it takes neither the best-fit flag nor the default-character question.
std::string inSystemCodePage(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const int count = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), count, nullptr, 0, nullptr,
                                         utf8 ? nullptr : &lossy);
  if (length <= 0 || lossy) {
    return {};
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), count, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::string programFolder() {
  const std::wstring program = programPathWide();
  const std::size_t separator = program.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return {};
  }
  return inSystemCodePage(program.substr(0, separator + 1));
}

}  // namespace ostrel
