// The program's own folder on Windows: found from wherever the program runs (a path of the
// longest length a program starts from, a name in the system's code page), given in the
// narrow form the rest of the program hands to the system, and taken as the start folder
// when it holds the system files.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "media/program_folder.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

const std::wstring kProbeName = L"ostrel-program-folder-probe.exe";
const wchar_t* const kSystemFiles[] = {L"SecStopCirc.bin", L"SecStopLin.bin", L"mask.bmp"};

// The build's program folder, where this test and the probe lie.
std::wstring binFolder() {
  std::vector<wchar_t> self(32768);
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const std::wstring path(self.data(), length);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::string inCodePage(const std::wstring& wide) {
  std::string narrow(wide.size() * 4, '\0');
  const int length =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                          static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return narrow;
}

struct ProbeLines {
  std::string programFolder;
  std::string startFolder;
};

// Runs `program` in `workingFolder` and returns the two lines it prints.
ProbeLines runProbe(const std::wstring& program, const std::wstring& workingFolder) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring commandLine = L"\"" + program + L"\"";
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, workingFolder.c_str(), &startup, &process);
  CloseHandle(writeEnd);
  std::string output;
  if (started) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      output.append(chunk, got);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  EXPECT_TRUE(started) << "the probe did not start, error " << GetLastError();
  std::erase(output, '\r');  // standard output is in text mode
  ProbeLines lines;
  const std::size_t first = output.find('\n');
  const std::size_t second = output.find('\n', first + 1);
  if (first != std::string::npos && second != std::string::npos) {
    lines.programFolder = output.substr(0, first);
    lines.startFolder = output.substr(first + 1, second - first - 1);
  }
  return lines;
}

TEST(ProgramFolderWin32, IsTheFolderOfTheRunningProgram) {
  const std::string folder = programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  const DWORD attributes = GetFileAttributesA((folder + "win32_program_folder_test.exe").c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(ProgramFolderWin32, CopiesOfTheProgramFindTheirOwnFolder) {
  // What a copy of the program in the folder reports, by the system's code page.
  enum class Expect { Folder, Unknown, NotHere };
  const bool westernPage = GetACP() == 1252;
  const bool utf8Page = GetACP() == CP_UTF8;
  struct Case {
    const char* name;
    std::wstring subfolder;
    Expect expect;
  };
  testing::ScratchDir scratch;
  const std::wstring root = scratch.path().wstring() + L"\\";
  // A program path of MAX_PATH - 1 characters, the longest a program can be started from.
  const std::wstring longest(MAX_PATH - 1 - root.size() - 1 - kProbeName.size(), L'l');
  const std::vector<Case> cases = {
      {"path of the longest length", longest, Expect::Folder},
      {"name in the system's code page", L"cam\u00e9ra",
       westernPage || utf8Page ? Expect::Folder : Expect::NotHere},
      {"name the code page cannot write", L"\u8a18\u9332",
       westernPage ? Expect::Unknown : (utf8Page ? Expect::Folder : Expect::NotHere)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expect == Expect::NotHere) {
      continue;
    }
    const std::wstring folder = root + c.subfolder + L"\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((binFolder() + kProbeName).c_str(), (folder + kProbeName).c_str(), FALSE))
        << GetLastError();
    for (const wchar_t* name : kSystemFiles) {
      ASSERT_TRUE(CopyFileW((binFolder() + name).c_str(), (folder + name).c_str(), FALSE));
    }

    // The scratch folder holds no system files, so the start folder is the program's.
    const ProbeLines lines = runProbe(folder + kProbeName, root);
    if (c.expect == Expect::Unknown) {
      EXPECT_EQ(lines.programFolder, "");
      EXPECT_EQ(lines.startFolder, inCodePage(root));
      continue;
    }
    EXPECT_EQ(lines.programFolder, inCodePage(folder));
    EXPECT_EQ(lines.startFolder, lines.programFolder);
  }
}

}  // namespace
}  // namespace ostrel
