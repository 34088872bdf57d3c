// ostrel-program-folder-probe.exe: prints, one per line, the folder the program finds
// itself in and the start folder the command line would take from the working folder,
// for the program-folder test, which runs copies of it from folders of its choosing.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/path_check.h"
#include "media/program_folder.h"

int main() {
  const std::string folder = ostrel::programFolder();
  const std::string start = ostrel::chooseStartFolder(ostrel::currentStartFolder(), folder,
                                                      ostrel::folderHoldsSystemFiles);
  std::printf("%s\n%s\n", folder.c_str(), start.c_str());
  return 0;
}
