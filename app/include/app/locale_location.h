#pragma once
// Where the desktop program keeps locale.ini. A folder of its own (the working directory
// or a portable program folder) that holds locale.ini keeps using it; an installed
// program, whose system files lie read-only in <prefix>/share/ostrel/, keeps the user's
// copy in the configuration folder, made from the packaged example at the first start.

#include <string>
#include <string_view>

namespace ostrel {

// The packaged example beside the system files; never read as the program's own file.
inline constexpr std::string_view kLocaleExampleFileName = "locale.ini.example";

// The user's configuration folder of the programs, ending in the separator:
// <XDG_CONFIG_HOME>/ostrel/ when that variable holds an absolute path, else
// <HOME>/.config/ostrel/; empty when neither is known. Either argument may be null.
std::string userConfigFolder(const char* xdgConfigHome, const char* home);

// The folder (ending in the separator) whose locale.ini the program reads and writes:
// `startFolder` when it holds a locale.ini, else `configFolder`, where a missing locale.ini
// is first made as a writable copy of the start folder's example (creating the folders).
// `startFolder` again when no configuration folder is known.
std::string chooseLocaleFolder(const std::string& startFolder, const std::string& configFolder);

}  // namespace ostrel
