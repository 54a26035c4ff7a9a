// The scanners over arbitrary file trees held in a MemoryHost. The files have
// fixed names (sources of every kind, headers in the project, in a directory
// of CFLAGS and in the system directory); the input's pieces are their
// contents, and its first byte picks -s and -x. The same files are scanned
// under the classic rules and then under the compiler rules. Whatever the
// files hold, each scan ends, records every header once per source and once
// per list, records only files that exist, and leaves no symbol of a source
// behind.
#include "fuzz_support.h"
#include "host/abort.h"
#include "macros/macros.h"
#include "scan/scan.h"
#include "sources/sources.h"

#include <algorithm>
#include <set>

namespace {

const char* const file_names[] = {
    "main.c",    "util.c",     "defs.h",    "loop.h",       "inc/Types.H", "inc/deep/d.h",
    "/sys/io.h", "/sys/x.h",   "start.asm", "macros.inc",   "calc.for",    "common.inc",
    "old.f77",   "/f77/p.inc", "rec.cbl",   "/cpy/custrec",
};

void scan_under(vesk::DepMode mode, unsigned char flags,
                const std::vector<std::string_view>& pieces) {
  using namespace vesk;
  constexpr std::size_t file_count = std::size(file_names);
  MemoryHost host;
  for (std::size_t index = 0; index < pieces.size() && index < file_count; ++index) {
    host.add_file(file_names[index], pieces[index]);
  }
  host.set_env("INCLUDE", "/sys;");
  host.set_env("3LF_INC", "/f77");
  host.set_env("COBCPY", "/cpy");
  MacroTables macros;
  ExpandedFiles files(host, macros);
  LanguageTable languages;
  IncludeDirs dirs;
  PpSymbols symbols;
  DependencyRecord record;
  std::vector<SourceEntry> source_table;
  load_include_env(dirs, host);
  std::string cflags = pieces.size() > file_count ? std::string(pieces[file_count]) : "-Iinc";
  if (mode == DepMode::kClassic) {
    parse_cflags(dirs, symbols, cflags);
  } else {
    parse_compiler_cflags(dirs, symbols, cflags);
  }
  keep_current_symbols(symbols);
  std::size_t kept = symbols.names.size();
  ScanContext context{files,
                      languages,
                      dirs,
                      symbols,
                      record,
                      source_table,
                      ScanOptions{(flags & 1) != 0, (flags & 2) != 0},
                      0,
                      {},
                      scan_rules(mode)};
  try {
    scan_sources(context, std::nullopt, false);
  } catch (const RunAborted& ended) {
    // A name or directory holding a bad macro reference ends the run.
    fuzz::check(ended.status == 8, "an aborted scan ends with status 8");
    fuzz::check(host.out().find("vesk: ") != std::string::npos, "an aborted scan says why");
    return;
  }

  fuzz::check(context.include_depth == 0 && context.open_chain.empty(),
              "the scan of every source unwinds");
  fuzz::check(symbols.names.size() == kept, "a source's symbols are released");
  for (const SourceEntry& source : source_table) {
    std::set<int> seen;
    for (int id : source.deps) {
      fuzz::check(id >= 0 && static_cast<std::size_t>(id) < record.paths.size(),
                  "a dependency names a recorded header");
      fuzz::check(seen.insert(id).second, "a source records a header once");
    }
  }
  for (const std::vector<int>* list : {&record.local_headers, &record.external_headers}) {
    std::set<int> seen(list->begin(), list->end());
    fuzz::check(seen.size() == list->size(), "a header list holds each header once");
  }
  for (const std::string& path : record.paths) {
    fuzz::check(files.file_exists(path), "only existing files are recorded");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = vesk::fuzz::as_text(data, size);
  unsigned char flags = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  std::vector<std::string_view> pieces =
      vesk::fuzz::split_pieces(input.empty() ? input : input.substr(1), std::size(file_names) + 1);
  scan_under(vesk::DepMode::kClassic, flags, pieces);
  scan_under(vesk::DepMode::kCompiler, flags, pieces);
  return 0;
}
