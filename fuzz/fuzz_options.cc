// Option parsing with arbitrary VESK words and arguments: a whole run over a
// small project. The first piece is VESK, the second standard input (for -i),
// the rest are the arguments. The run ends normally (status 0, or 1 when
// --check finds a change), early with the usage or version lines (status 0),
// or with status 8; one that ends normally leaves no work file.
#include "fuzz_support.h"
#include "host/abort.h"
#include "run/run.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  constexpr std::size_t max_arguments = 24;
  std::vector<std::string_view> pieces =
      fuzz::split_pieces(fuzz::as_text(data, size), max_arguments + 2);
  MemoryHost host;
  host.add_file("main.c", "#include \"defs.h\"\n");
  host.add_file("defs.h", "");
  host.add_file("Makefile", "SRCS =\nOBJS =\nPROGRAM = a.exe\n###\n");
  host.set_env("VESK", pieces[0]);
  if (pieces.size() > 1) {
    host.set_console_input(pieces[1]);
  }
  std::vector<std::string> arguments{"vesk"};
  for (std::size_t index = 2; index < pieces.size(); ++index) {
    arguments.emplace_back(pieces[index]);
  }

  try {
    int status = run_vesk(host, arguments);
    fuzz::check(status == 0 || status == 1, "a completed run ends with status 0, or 1 (--check)");
    fuzz::check(!fuzz::work_file_left(host), "a completed run removes its work file");
  } catch (const RunAborted& ended) {
    fuzz::check(ended.status == 0 || ended.status == 8, "a run ends with status 0 or 8");
    // --version prints the version line alone, --help the help text.
    // Once --check is read, the usage lines go to standard error.
    std::string said = host.out() + host.err();
    bool says_why = said.find("usage: vesk") != std::string::npos ||
                    said.find(version_line) != std::string::npos;
    if (ended.status == 0) {
      fuzz::check(says_why, "status 0 from an early end comes with the usage or version lines");
    }
  }
  return 0;
}
