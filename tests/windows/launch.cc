// Starts a Windows program with exactly the environment of a file, for the
// end-to-end cases under wine, which keeps TMP and TEMP of the POSIX side from
// a Windows process and adds variables of its own:
//   launch.exe ENV_FILE PROGRAM [ARGUMENT...]
// ENV_FILE holds NAME=VALUE entries, each ended by a NUL byte ("env -0"). The
// command line from PROGRAM on is passed on as it stands, so the program
// parses its arguments as it would have; the program's exit status is ours.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <windows.h>

namespace {

// The command line after its first `count` words, split as the C runtime
// splits it: blanks end a word outside double quotes.
const char* skip_words(const char* line, int count) {
  for (int word = 0; word < count; ++word) {
    while (*line == ' ' || *line == '\t') {
      ++line;
    }
    bool quoted = false;
    while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
      if (*line == '"') {
        quoted = !quoted;
      }
      ++line;
    }
  }
  while (*line == ' ' || *line == '\t') {
    ++line;
  }
  return line;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: launch.exe ENV_FILE PROGRAM [ARGUMENT...]\n");
    return 125;
  }
  std::ifstream env_file(argv[1], std::ios::binary);
  if (!env_file) {
    std::fprintf(stderr, "launch.exe: cannot read %s\n", argv[1]);
    return 125;
  }
  // An empty block needs two NULs; one more costs nothing otherwise.
  std::string block((std::istreambuf_iterator<char>(env_file)), std::istreambuf_iterator<char>());
  block += '\0';
  block += '\0';
  std::string command = skip_words(GetCommandLineA(), 2);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "launch.exe: cannot start %s (error %lu)\n", argv[2], GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
