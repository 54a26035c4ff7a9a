// The scan of a run's sources over a MemoryHost: directories that cannot be
// listed.
#include "host/memory_host.h"
#include "macros/macros.h"
#include "scan/scan.h"
#include "sources/sources.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

// A project on a MemoryHost with everything a scan of its sources needs.
struct Project {
  // Members are initialised in declaration order, so host and macros must stay above files, which
  // is built from them.
  MemoryHost host;
  MacroTables macros;
  ExpandedFiles files{host, macros};
  LanguageTable languages;
  IncludeDirs dirs;
  PpSymbols symbols;
  DependencyRecord record;
  std::vector<SourceEntry> source_table;

  std::vector<std::string> scan(bool recurse) {
    // The context works over the project's own record and table, so what a scan leaves there can
    // be read after the context has gone.
    ScanContext context{files,        languages,     dirs, symbols, record,
                        source_table, ScanOptions{}, 0,    {}};
    scan_sources(context, std::nullopt, recurse);
    std::vector<std::string> paths;
    for (const SourceEntry& source : source_table) {
      paths.push_back(source.path);
    }
    return paths;
  }
};

TEST(SourceList, UnlistableProjectDirectoryGivesNoSourcesAndNoMessage) {
  Project project;
  // The include gives the source something to record, so an empty local header list also shows
  // that it was not scanned.
  project.host.add_file("MAIN.C", "#include \"ghost.h\"\n");
  project.host.set_unlistable("/project");
  EXPECT_TRUE(project.scan(false).empty());
  EXPECT_EQ(project.host.out(), "");
  EXPECT_TRUE(project.record.local_headers.empty());
}

TEST(SourceList, UnlistableSubdirectoryIsPassedOverAndTheRestIsListed) {
  Project project;
  project.host.add_file("a.c", "");
  project.host.add_file("LOCKED/B.C", "#include \"ghost.h\"\n");
  project.host.add_file("LOCKED/INNER/C.C", "");
  project.host.add_file("open/D.C", "");
  project.host.set_unlistable("LOCKED");
  // INNER can be reached only through LOCKED, so C.C is missing along with B.C. Paths come back in
  // lower case with backslashes: open/D.C is listed as open\d.c.
  EXPECT_EQ(scan_directory(project.files, "", true),
            (std::vector<std::string>{"a.c", "open\\d.c"}));
  EXPECT_EQ(project.scan(true), (std::vector<std::string>{"a.c", "open\\d.c"}));
  EXPECT_EQ(project.host.out(), "");
}

} // namespace
} // namespace vesk
