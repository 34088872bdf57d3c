#pragma once
// Where the running program lives: the system files and the decoder library are looked for
// beside it.

#include <string>

namespace ostrel {

// The folder of the running program, ending in the platform's separator; empty when it
// cannot be taken. On Windows the path is in the system's code page, as every narrow path
// the program hands to the system; a folder whose name that code page cannot write is
// unknown (empty) rather than a wrong name.
std::string programFolder();

}  // namespace ostrel
