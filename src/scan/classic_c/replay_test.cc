// The cached C scan against the plain one: random trees of sources and
// headers, scanned both ways, must give the same records, messages and trace,
// and the parts of the cache must answer as the plain functions do.
#include "host/memory_host.h"
#include "macros/macros.h"
#include "scan/classic_c/classic_c.h"
#include "text/text.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

namespace vesk {
namespace {

using Random = std::mt19937;

// Built with appends: GCC 12 warns falsely about "literal" + std::string.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) {
    text += piece;
  }
  return text;
}

int pick(Random& random, int count) {
  return std::uniform_int_distribution<int>(0, count - 1)(random);
}

// Short names over two letters, so that many begin with another.
std::string random_symbol(Random& random) {
  std::string name;
  int length = pick(random, 4);
  for (int index = 0; index < length; ++index) {
    name.push_back(pick(random, 2) == 0 ? 'A' : 'B');
  }
  return name;
}

// Mostly names that no other name extends, until a longer one comes.
std::string mixed_symbol(Random& random) {
  int choice = pick(random, 20);
  if (choice < 6) {
    return random_symbol(random);
  }
  std::string name = joined({"X", std::to_string(choice % 7)});
  if (pick(random, 6) == 0) {
    name += std::to_string(pick(random, 3));
  }
  return choice == 19 ? "X" : name;
}

// Every name that another name begins is marked, once, as the names come:
// short names over bytes that sort low and high (a NUL and 0xFF among them),
// so that names begin one another in every order of arrival.
TEST(CScanCache, SymbolNamesMarkEveryNameThatAnotherBegins) {
  const std::string alphabet("a\xff\0", 3);
  for (int seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    Random random(static_cast<unsigned>(seed));
    SymbolNames names;
    std::vector<std::string> known{""};
    std::vector<char> marked{1};
    std::size_t cursor = 0;
    for (int step = 0; step < 150; ++step) {
      std::string name;
      for (int length = 1 + pick(random, 5); length > 0; --length) {
        name.push_back(alphabet[static_cast<std::size_t>(pick(random, 3))]);
      }
      int id = names.intern(name);
      if (static_cast<std::size_t>(id) == known.size()) {
        known.push_back(name);
        marked.push_back(0);
      }
      ASSERT_EQ(known[static_cast<std::size_t>(id)], name);
      std::vector<int> taken;
      names.take_newly_extended(cursor, taken);
      for (int newly : taken) {
        ASSERT_EQ(marked[static_cast<std::size_t>(newly)], 0) << "marked twice";
        marked[static_cast<std::size_t>(newly)] = 1;
      }
      for (std::size_t index = 1; index < known.size(); ++index) {
        bool extended = std::any_of(known.begin(), known.end(), [&](const std::string& other) {
          return other.size() > known[index].size() && other.starts_with(known[index]);
        });
        ASSERT_EQ(names.is_extended(static_cast<int>(index)), extended) << index;
        ASSERT_EQ(marked[index] != 0, extended) << index;
      }
    }
  }
}

// Threads that share the names find a name without the lock while one thread
// adds names under it, through the pool's growth: a name found is the name
// asked for, and every mark it sets is there when it is found.
TEST(CScanCache, SharedNamesAreFoundWithTheirMarksWhileAdded) {
  ClassicShare share;
  constexpr int count = 20000;
  auto short_name = [](int index) {
    std::string name = "N";
    name += std::to_string(index);
    return name;
  };
  auto long_name = [&](int index) {
    std::string name = short_name(index);
    name += "_LONG";
    return name;
  };
  std::thread writer([&] {
    for (int index = 0; index < count; ++index) {
      std::lock_guard<BriefLock> guard(share.names.lock);
      share.names.symbols.intern(short_name(index));
      share.names.symbols.intern(long_name(index));
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int> failures{0};
  for (int reader = 0; reader < 3; ++reader) {
    readers.emplace_back([&, reader] {
      for (int index = reader; index < count;) {
        int id = share.names.symbols.find(long_name(index));
        if (id < 0) {
          continue; // not added yet
        }
        int shorter = share.names.symbols.find(short_name(index));
        if (share.names.symbols.name(id) != long_name(index) || shorter < 0 ||
            !share.names.symbols.is_extended(shorter)) {
          ++failures;
        }
        index += 3;
      }
    });
  }
  writer.join();
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

TEST(CScanCache, IndexedSymbolsAnswerAsTheTable) {
  for (int seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    Random random(static_cast<unsigned>(seed));
    PpSymbols plain;
    for (int kept = pick(random, 3); kept > 0; --kept) {
      pp_define_line(plain, joined({"#define ", mixed_symbol(random)}));
    }
    keep_current_symbols(plain);
    SymbolNames names;
    IndexedSymbols indexed(names);
    // Names the table meets only after longer ones are added, as the names
    // of another scan thread's sources.
    for (int early = pick(random, 4); early > 0; --early) {
      names.intern(mixed_symbol(random));
    }
    indexed.load(plain);
    std::vector<std::vector<std::string>> runs;
    // What was added since the last release, forgotten at the next one now
    // and then, as a scanned source's runs and names are.
    IndexedSymbols::Extent since = indexed.extent();
    std::size_t runs_since = 0;
    for (int step = 0; step < 80; ++step) {
      std::string name = mixed_symbol(random);
      int id = indexed.meet(names.intern(name));
      int action = pick(random, 6);
      if (action == 0 || (action == 1 && runs.empty())) {
        std::vector<std::string>& run = runs.emplace_back(1, name);
        for (int more = pick(random, 4); more > 0; --more) {
          run.push_back(mixed_symbol(random));
        }
        std::vector<int> ids;
        for (const std::string& member : run) {
          ids.push_back(indexed.meet(names.intern(member)));
        }
        ASSERT_EQ(indexed.add_run(ids), static_cast<int>(runs.size()) - 1);
        action = 1;
      }
      if (action == 1) {
        int run = pick(random, static_cast<int>(runs.size()));
        for (const std::string& member : runs[static_cast<std::size_t>(run)]) {
          pp_define_line(plain, joined({"#define ", member}));
        }
        indexed.define_run(run);
      } else if (action == 2) {
        pp_define_line(plain, joined({"#undefine ", name}));
        indexed.add_undefinition(id);
        indexed.undefine(id);
      } else if (action == 3) {
        release_source_symbols(plain);
        indexed.release();
        if (pick(random, 2) == 0 && indexed.forget_since(since, indexed.extent())) {
          runs.resize(runs_since);
        }
        since = indexed.extent();
        runs_since = runs.size();
      } else {
        ASSERT_EQ(indexed.defined(id), find_pp_symbol(plain, name) >= 0) << name;
      }
      // Now and then, so that entries not yet written meet later steps.
      if (pick(random, 5) == 0 || step == 79) {
        PpSymbols stored;
        indexed.store(stored);
        ASSERT_EQ(stored.names, plain.names) << "after step " << step;
      }
    }
  }
}

// A generation counts in 16 bits and starts again after the last: a piece
// appended, and a name held, in the first generation are not taken as
// standing when the count comes round to it again.
TEST(CScanCache, IndexedSymbolsForgetEveryPositionWhenTheGenerationsStartAgain) {
  PpSymbols plain;
  pp_define_line(plain, "#define K");
  keep_current_symbols(plain);
  SymbolNames names;
  IndexedSymbols indexed(names);
  indexed.load(plain);
  auto id = [&](const char* name) { return indexed.meet(names.intern(name)); };
  int piece = indexed.add_run(std::vector<int>{id("A"), id("B")});
  indexed.add_undefinition(id("E")); // defined one by one
  int alone = indexed.add_run(std::vector<int>{id("E")});
  int every_time = indexed.add_run(std::vector<int>{id("D")});
  indexed.define_run(piece);
  indexed.define_run(alone);
  for (int round = 0; round < 70000; ++round) {
    indexed.define_run(every_time);
    bool first = round == 0;
    ASSERT_EQ(indexed.defined(id("B")), first) << round;
    ASSERT_EQ(indexed.defined(id("E")), first) << round;
    ASSERT_TRUE(indexed.defined(id("D"))) << round;
    indexed.release();
  }
  PpSymbols stored;
  indexed.store(stored);
  ASSERT_EQ(stored.names, std::vector<std::string>{"K"});
}

// A name's place in its piece takes 16 bits: a run of more names than that
// is held in several pieces, each name found in its own, in every
// generation.
TEST(CScanCache, IndexedSymbolsHoldARunLongerThanOnePiece) {
  PpSymbols plain;
  keep_current_symbols(plain);
  SymbolNames names;
  IndexedSymbols indexed(names);
  indexed.load(plain);
  constexpr int count = 70000;
  std::vector<int> ids;
  for (int index = 0; index < count; ++index) {
    ids.push_back(indexed.meet(names.intern(joined({"N", std::to_string(index)}))));
  }
  int run = indexed.add_run(ids);
  int other = indexed.meet(names.intern("OTHER"));
  for (int round = 0; round < 2; ++round) {
    indexed.define_run(run);
    for (int index : {0, 65533, 65534, 65535, 65536, count - 1}) {
      ASSERT_TRUE(indexed.defined(ids[static_cast<std::size_t>(index)])) << round << " " << index;
    }
    ASSERT_FALSE(indexed.defined(other)) << round;
    // Each name taken away is found in its own place, and no other with it.
    for (int index : {65536, 0, 65535, count - 1}) {
      indexed.undefine(ids[static_cast<std::size_t>(index)]);
      ASSERT_FALSE(indexed.defined(ids[static_cast<std::size_t>(index)])) << round << " " << index;
    }
    for (int index : {1, 65534, 65537, count - 2}) {
      ASSERT_TRUE(indexed.defined(ids[static_cast<std::size_t>(index)])) << round << " " << index;
    }
    indexed.release();
    ASSERT_FALSE(indexed.defined(ids[0])) << round;
  }
}

TEST(CScanCache, FastCommentRemovalMatchesTheWalk) {
  const char alphabet[] = {'/', '*', 'a', ' ', '#'};
  Random random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    for (int length = pick(random, 12); length > 0; --length) {
      line.push_back(alphabet[pick(random, 5)]);
    }
    bool start = pick(random, 2) == 0;
    bool plain_state = start;
    bool fast_state = start;
    std::string plain;
    std::string fast;
    strip_comments(plain, line, plain_state);
    strip_comments_fast(fast, line, fast_state);
    ASSERT_EQ(fast, plain) << line << " starting in a comment: " << start;
    ASSERT_EQ(fast_state, plain_state) << line;
  }
}

// One random project: sources and headers in the project directory, in inc/
// (a CFLAGS directory, also reached as $(INC)) and in /sys (INCLUDE).
class RandomTree {
 public:
  // With sources_included, includes name sources too.
  explicit RandomTree(unsigned seed, bool sources_included = false)
      : random_(seed), sources_included_(sources_included) {
    header_count_ = 2 + pick(random_, 10);
    source_count_ = 1 + pick(random_, 6);
    crlf_ = pick(random_, 4) == 0;
  }

  void build(MemoryHost& host) {
    Random random = random_;
    for (int index = 0; index < header_count_; ++index) {
      host.add_file(header_path(index), file_text(random, index));
    }
    for (int index = 0; index < source_count_; ++index) {
      host.add_file(joined({"s", std::to_string(index), ".c"}), file_text(random, -1));
    }
    host.add_file("a.asm", "INCLUDE h0.h\nINCLUDE missing.inc\n");
  }

 private:
  static std::string header_path(int index) {
    std::string name = joined({"h", std::to_string(index), ".h"});
    switch (index % 3) {
    case 0:
      return name;
    case 1:
      return joined({"inc/", name});
    default:
      return joined({"/sys/", name});
    }
  }

  std::string include_line(Random& random) {
    int index = pick(random, header_count_ + 1); // one past the last is missing
    std::string name = joined({"h", std::to_string(index), ".h"});
    if (sources_included_ && pick(random, 3) == 0) {
      name = joined({"s", std::to_string(pick(random, source_count_)), ".c"});
    }
    if (pick(random, 4) == 0) {
      for (char& c : name) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      }
    }
    if (pick(random, 5) == 0) {
      name = joined({"$(INC)\\", name});
    }
    const char* forms[] = {"#include \"%s\"",         "#include <%s>",     "  #include<%s>",
                           "/* c */ #include \"%s\"", "*/#include \"%s\"", "#include \"%s\" /*"};
    return format_text(forms[pick(random, 6)], name.c_str());
  }

  std::string symbol_line(Random& random) {
    std::string name = mixed_symbol(random);
    const char* forms[] = {"#define %s", "#undefine %s", "#undef %s",   "  #define %s=1",
                           "#ifdef %s",  "#if %s",       "#ifndef %s",  "#elif %s",
                           "#else",      "#endif",       "#define%s x", "/* */ #ifdef %s"};
    return format_text(forms[pick(random, 12)], name.c_str());
  }

  std::string other_line(Random& random) {
    const char* lines[] = {
        "int x;", "/* open",     "close */", "a = b / c; /* x */ d", "/*/", " * #include \"h0.h\"",
        "",       "#pragma once"};
    return lines[pick(random, 8)];
  }

  // A header that only tests names and includes, so that it brings no
  // name or definition of its own: what it tests may be a source's.
  std::string testing_text(Random& random) {
    std::string text;
    for (int count = 1 + pick(random, 3); count > 0; --count) {
      text += joined({pick(random, 2) == 0 ? "#ifdef " : "#ifndef ", mixed_symbol(random), "\n",
                      include_line(random), "\n#endif\n"});
    }
    return text;
  }

  std::string file_text(Random& random, int header_index) {
    if (header_index >= 0 && pick(random, 4) == 0) {
      return testing_text(random);
    }
    std::vector<std::string> lines;
    for (int count = pick(random, 24); count > 0; --count) {
      int kind = pick(random, 10);
      lines.push_back(kind < 3   ? include_line(random)
                      : kind < 7 ? symbol_line(random)
                                 : other_line(random));
      for (int more = kind == 9 ? pick(random, 6) : 0; more > 0; --more) {
        lines.push_back(joined({"#define ", mixed_symbol(random)}));
      }
    }
    if (header_index >= 0 && pick(random, 2) == 0) {
      std::string guard = joined({"G", std::to_string(header_index)});
      lines.insert(lines.begin(), {joined({"#ifndef ", guard}), joined({"#define ", guard})});
      lines.push_back("#endif");
    }
    std::string text;
    for (const std::string& line : lines) {
      text += line + (crlf_ ? "\r\n" : "\n");
    }
    switch (pick(random, 8)) {
    case 0:
      text.insert(text.size() / 2, 1, '\0');
      break;
    case 1:
      text.insert(text.size() / 2, 1, '\x1a');
      break;
    case 2:
      text += "#include \"h0.h\""; // no line end
      break;
    default:
      break;
    }
    return text;
  }

  Random random_;
  int header_count_;
  int source_count_;
  bool crlf_;
  bool sources_included_;
};

struct ScanResult {
  std::string out;
  std::vector<std::vector<std::string>> deps;
  std::vector<std::string> local_headers;
  std::vector<std::string> external_headers;
  std::vector<std::string> symbols;
};

ScanResult scan_project(const std::function<void(MemoryHost&)>& build, ScanOptions options,
                        bool with_kept_symbol) {
  MemoryHost host;
  build(host);
  host.set_env("INC", "inc");
  MacroTables macros;
  ExpandedFiles files(host, macros);
  LanguageTable languages;
  IncludeDirs dirs;
  dirs.cflags_dirs = {"inc"};
  dirs.c_system_dirs = {"/sys", "$(INC)"};
  PpSymbols symbols;
  if (with_kept_symbol) {
    pp_define_line(symbols, "#define AB");
  }
  keep_current_symbols(symbols);
  DependencyRecord record;
  std::vector<SourceEntry> source_table;
  ScanContext context{files, languages, dirs, symbols, record, source_table, options, 0, {}};
  scan_sources(context, std::nullopt, false);

  ScanResult result;
  result.out = host.out();
  for (const SourceEntry& source : source_table) {
    std::vector<std::string>& deps = result.deps.emplace_back();
    for (int id : source.deps) {
      deps.push_back(record.paths[static_cast<std::size_t>(id)]);
    }
  }
  for (int id : record.local_headers) {
    result.local_headers.push_back(record.paths[static_cast<std::size_t>(id)]);
  }
  for (int id : record.external_headers) {
    result.external_headers.push_back(record.paths[static_cast<std::size_t>(id)]);
  }
  result.symbols = symbols.names;
  return result;
}

void expect_same_scan(const std::function<void(MemoryHost&)>& build, ScanOptions options,
                      bool with_kept_symbol) {
  ScanResult fast = scan_project(build, options, with_kept_symbol);
  options.reread = true;
  ScanResult plain = scan_project(build, options, with_kept_symbol);
  ASSERT_EQ(fast.out, plain.out);
  ASSERT_EQ(fast.deps, plain.deps);
  ASSERT_EQ(fast.local_headers, plain.local_headers);
  ASSERT_EQ(fast.external_headers, plain.external_headers);
  ASSERT_EQ(fast.symbols, plain.symbols);
}

TEST(CScanCache, ReplayGivesWhatRereadingGives) {
  for (unsigned seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    ScanOptions options;
    options.trace = seed % 2 == 0;
    options.no_system = seed % 7 == 3;
    expect_same_scan([seed](MemoryHost& host) { RandomTree(seed).build(host); }, options,
                     seed % 3 == 0);
  }
}

// A source's events, its runs and the names only it met are forgotten once it
// is scanned; a source reached as a header after that, or before, gives what
// a reread gives.
TEST(CScanCache, SourceReachedAsHeaderGivesWhatRereadingGives) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    SCOPED_TRACE(seed);
    ScanOptions options;
    options.trace = seed % 2 == 0;
    expect_same_scan([seed](MemoryHost& host) { RandomTree(seed, true).build(host); }, options,
                     seed % 3 == 0);
  }
}

// A header reached again in the same source is passed over only when its
// replay would change nothing: these reaches must not be.
TEST(CScanCache, HeaderReachedAgainIsReplayedWhenItCouldShowSomething) {
  using Files = std::vector<std::pair<const char*, const char*>>;
  struct Case {
    const char* what;
    Files files;
  };
  const Case cases[] = {
      {"a definition between the reaches switches an include on",
       {{"s.c", "#include \"h.h\"\n#define X\n#include \"h.h\"\n"},
        {"h.h", "#ifdef X\n#include \"a.h\"\n#endif\n"},
        {"a.h", ""}}},
      {"the definition between the reaches is of a name forgotten elsewhere",
       {{"s.c", "#include \"u.h\"\n#include \"h.h\"\n#define X\n#include \"h.h\"\n"},
        {"u.h", "#define X\n#undefine X\n"},
        {"h.h", "#ifdef X\n#include \"a.h\"\n#endif\n"},
        {"a.h", ""}}},
      {"a forgetting between the reaches switches an include on",
       {{"s.c", "#define X\n#include \"h.h\"\n#undefine X\n#include \"h.h\"\n"},
        {"h.h", "#ifndef X\n#include \"a.h\"\n#endif\n"},
        {"a.h", ""}}},
      {"each reach prints its message again",
       {{"s.c", "#include \"h.h\"\n#include \"h.h\"\n"}, {"h.h", "#include \"gone.h\"\n"}}},
      {"the first reach met a file open in the chain, the second does not",
       {{"s.c", "#include \"a.h\"\n#include \"b.h\"\n"},
        {"a.h", "#include \"b.h\"\n#include \"gone.h\"\n"},
        {"b.h", "#include \"a.h\"\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same_scan(
        [&c](MemoryHost& host) {
          for (const auto& [path, bytes] : c.files) {
            host.add_file(path, bytes);
          }
        },
        ScanOptions{}, false);
  }
}

} // namespace
} // namespace vesk
