// The running program's folder on POSIX: the target of /proc/self/exe, where the system
// has it (elsewhere the folder is unknown).
#include <filesystem>
#include <system_error>

#include "media/program_folder.h"

namespace ostrel {

std::string programFolder() {
  std::error_code ec;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  const std::size_t slash = program.rfind('/');
  if (ec || slash == std::string::npos) {
    return {};
  }
  return program.substr(0, slash + 1);
}

}  // namespace ostrel
