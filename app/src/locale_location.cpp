/*
 * Picks the folder whose locale file is used: the start folder when it holds the file, or else a
 * per-user configuration folder, which is first seeded from the example file when it lacks its own
 * copy.
 */
#include "app/locale_location.h"

#include <filesystem>
#include <system_error>

#include "app/localisation.h"
#include "app/path_check.h"

namespace ostrel {
namespace {

constexpr std::string_view kConfigSubfolder = ".config";
constexpr std::string_view kProgramSubfolder = "ostrel";

bool isAbsoluteValue(const char* value) {
  return value != nullptr && value[0] != '\0' && std::filesystem::path(value).is_absolute();
}

}  // namespace

// XDG_CONFIG_HOME is used when it is absolute, or else HOME with ".config" added, then "ostrel";
// empty or relative values are passed over, and having neither yields an empty result.
std::string userConfigFolder(const char* xdgConfigHome, const char* home) {
  std::filesystem::path base;
  if (isAbsoluteValue(xdgConfigHome)) {
    base = xdgConfigHome;
  } else if (isAbsoluteValue(home)) {
    base = std::filesystem::path(home) / kConfigSubfolder;
  } else {
    return {};
  }
  return startFolderFrom((base / kProgramSubfolder).lexically_normal().string());
}

std::string chooseLocaleFolder(const std::string& startFolder, const std::string& configFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An empty configuration folder leaves the start folder as the answer, even when it has no
  // locale file.
  if (configFolder.empty() || fs::is_regular_file(startFolder + std::string(kLocaleFileName), ec)) {
    return startFolder;
  }
  const fs::path ownFile = configFolder + std::string(kLocaleFileName);
  // Using symlink_status makes even a dangling link count as present, so it is not copied over.
  // The configuration folder is returned even when seeding failed.
  if (!fs::exists(fs::symlink_status(ownFile, ec))) {
    const fs::path example = startFolder + std::string(kLocaleExampleFileName);
    fs::create_directories(configFolder, ec);
    // skip_existing: a second program starting at the same moment keeps the first copy.
    if (fs::is_regular_file(example, ec) &&
        fs::copy_file(example, ownFile, fs::copy_options::skip_existing, ec)) {
      // The example may be installed read-only; the user's copy must take the last paths.
      fs::permissions(ownFile, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add, ec);
    }
  }
  return configFolder;
}

}  // namespace ostrel
