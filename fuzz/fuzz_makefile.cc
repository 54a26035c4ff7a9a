// The copy and rewrite passes over arbitrary makefile bytes: a whole run over
// a small project whose makefile is the input after its first byte, which
// picks the options. Whatever the makefile holds, the run ends normally or
// through abort_run with status 8, its backup is the makefile line by line,
// and a run that ends normally leaves no work file and a dependency section.
#include "fuzz_support.h"
#include "host/abort.h"
#include "run/run.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> arguments_for(unsigned char flags) {
  std::vector<std::string> arguments{"vesk"};
  const char* const letters[] = {"-d", "-S40", "-e", "-l", "-x", "-r"};
  for (int bit = 0; bit < 6; ++bit) {
    if ((flags & (1u << bit)) != 0) {
      arguments.emplace_back(letters[bit]);
    }
  }
  if ((flags & 0x40) != 0) {
    arguments.insert(arguments.end(), {"-L", "link.rsp"});
  }
  if ((flags & 0x80) != 0) {
    arguments.insert(arguments.end(), {"CFLAGS=-Iinc", "DEST=/usr/bin", "HDRS=given"});
  }
  return arguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  std::string_view input = fuzz::as_text(data, size);
  unsigned char flags = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  std::string_view makefile = input.empty() ? input : input.substr(1);

  MemoryHost host;
  host.add_file("main.c", "#include \"defs.h\"\n#include <stdio.h>\n#include \"inc.h\"\n");
  host.add_file("defs.h", "#define DEFS\n");
  host.add_file("inc/inc.h", "");
  host.add_file("util.asm", "INCLUDE macros.inc\n");
  host.add_file("macros.inc", "");
  host.add_file("sub/more.c", "#include \"../defs.h\"\n");
  host.add_file("/sys/stdio.h", "");
  host.set_env("INCLUDE", "/sys");
  host.add_file("Makefile", makefile);

  bool completed = false;
  try {
    run_vesk(host, arguments_for(flags));
    completed = true;
  } catch (const RunAborted& ended) {
    fuzz::check(ended.status == 8, "an aborted run ends with status 8");
    fuzz::check(host.out().find("vesk: ") != std::string::npos, "an aborted run says why");
  }
  // A makefile that names itself as the response file has it backed up and
  // replaced by the response file, as asked.
  bool respfile_named = (flags & 0x40) == 0 && makefile.find("RESPFILE") != std::string::npos;
  if (!respfile_named) {
    fuzz::check(host.file("Makefile.bak") == fuzz::expected_backup(makefile),
                "the backup holds the makefile line by line");
  }
  if (completed) {
    fuzz::check(!fuzz::work_file_left(host), "a completed run removes its work file");
    std::optional<std::string> written = host.file("Makefile");
    fuzz::check(written.has_value(), "a completed run leaves a makefile");
    if ((flags & 1) == 0) {
      // Its lines end as the makefile's first line does.
      bool section = false;
      for (const char* line_end : {"\n", "\r\n"}) {
        std::string marker = std::string("###") + line_end;
        section = section || written->starts_with(marker) ||
                  written->find(line_end + marker) != std::string::npos;
      }
      fuzz::check(section, "without -d the makefile has a dependency section");
    }
    if ((flags & 0x40) != 0) {
      fuzz::check(host.has_file("link.rsp"), "with -L the response file is written");
    }
  }
  return 0;
}
