// The compiler rules' C reading: what tricky lines reduce to, runs of
// definitions, and the macro table checked against a plain map.
#include "scan/compiler_c/compiler_c.h"

#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

// The events of a file, one a line: the directive, its operand as kept, and
// the line of an include or a conditional; a conditional's chain as the
// offsets of its next branch and its end from the file's first event.
std::string events_of(std::string_view bytes) {
  PpNames names;
  PpStorage storage;
  const PpFile& store = read_pp_events(bytes, names, storage);
  std::string text;
  for (std::size_t event_index = 0; event_index < store.events.size(); ++event_index) {
    const PpEvent& event = store.events[event_index];
    auto expression = [&] {
      std::string spelled;
      for (const PpToken& token : store.expressions[static_cast<std::size_t>(event.value)].tokens) {
        if (!spelled.empty()) {
          spelled += ' ';
        }
        spelled += token.text;
      }
      return spelled;
    };
    auto name = [&] {
      return event.value < 0 ? std::string("-")
                             : std::string(names.identifiers().name(event.value));
    };
    auto chain = [&] {
      std::string links(" ->");
      links += std::to_string(event.next);
      links += ',';
      links += std::to_string(event.end);
      return links;
    };
    std::string line(1, '@');
    line += std::to_string(store.lines[event_index]);
    line += ' ';
    switch (event.kind) {
    case PpEventKind::kDefines: {
      const DefineRun& run = store.runs[static_cast<std::size_t>(event.value)];
      for (std::uint32_t index = run.first; index < run.first + run.count; ++index) {
        text += "define " + std::string(store.run_defines[index]->text) + "\n";
      }
      continue;
    }
    case PpEventKind::kUndef:
      text += "undef " + name();
      break;
    case PpEventKind::kIf:
      text += line + "if " + expression() + chain();
      break;
    case PpEventKind::kIfdef:
      text += line + "ifdef " + name() + chain();
      break;
    case PpEventKind::kIfndef:
      text += line + "ifndef " + name() + chain();
      break;
    case PpEventKind::kElif:
      text += line + "elif " + expression() + chain();
      break;
    case PpEventKind::kElse:
      text += line + "else" + chain();
      break;
    case PpEventKind::kEndif:
      text += line + "endif";
      break;
    case PpEventKind::kQuotedInclude:
      text += line + "include \"" + std::string(names.include_names().name(event.value)) + "\"";
      break;
    case PpEventKind::kSystemInclude:
      text += line + "include <" + std::string(names.include_names().name(event.value)) + ">";
      break;
    case PpEventKind::kComputedInclude:
      text += line + "include " + expression();
      break;
    case PpEventKind::kPragmaOnce:
      text += line + "once";
      break;
    }
    text += "\n";
  }
  return text;
}

TEST(CompilerCEvents, ReduceTrickyLines) {
  struct Case {
    const char* file;
    const char* events;
  };
  const Case cases[] = {
      // Comments and blank runs become one blank outside literals.
      {"#define A 1 /* c */ +\t 2 // end\n", "define A 1 + 2\n"},
      {"  /* x */ # /* y */ define B(x)  ((x)+1)\n", "define B(x) ((x)+1)\n"},
      {"#define S \"a  /* b */  c\" 'x' /**/ d\n", "define S \"a  /* b */  c\" 'x' d\n"},
      {"#define Q '\"' /* c */ 1\n", "define Q '\"' 1\n"},
      // An unterminated literal takes the rest of the line, not more.
      {"#define U \"abc /* d\n#include \"x.h\"\n", "define U \"abc /* d\n@2 include \"x.h\"\n"},
      // A block comment in a directive may go on over lines; the directive
      // goes on after it.
      {"#define M 1 /* a\nb */ + 2\n#undef M\n", "define M 1 + 2\nundef M\n"},
      // Splices, also before CR LF; the line is that of the '#'.
      {"\n#inc\\\nlude \"a.h\"\n#if 1 \\\r\n && 2\n#endif\n",
       "@2 include \"a.h\"\n@4 if 1 && 2 ->2,2\n@6 endif\n"},
      {"#define A 1 \\ \n#include \"b.h\"\n", "define A 1 \\\n@2 include \"b.h\"\n"},
      // A '#' after text, or after a comment that began after text, is none.
      {"x = 1; /* a\n */ #define NOT 1\n", ""},
      {"/* a\n */ #define YES 1\n", "define YES 1\n"},
      {"\"#define NOT\"\n'#' #define NOT\n", ""},
      // Include operands are taken as they stand.
      {"#include <a//b.h> /* c */\n#include \"dir\\\"\n#include<c.h>\n",
       "@1 include <a//b.h>\n@2 include \"dir\\\"\n@3 include <c.h>\n"},
      {"#include NAME(x) \"y\"\n#include \"open\n",
       "@1 include NAME ( x ) \"y\"\n@2 include \"open\n"},
      {"#pragma once\n#pragma  once // c\n#pragma once2\n#pragma pack(1)\n", "@1 once\n@2 once\n"},
      // Names are exact; a name that is no identifier defines nothing.
      {"#defined X\n#define 3x\n#define F(a,) a\n#define defined "
       "1\n#undef\n#ifdefX\n#else\n#endif\n",
       ""},
      {"#define $x 1\n", "define $x 1\n"},
      {"#ifdef(X)\n#endif\n#ifndef\n#endif\n",
       "@1 ifdef - ->1,1\n@2 endif\n@3 ifndef - ->3,3\n@4 endif\n"},
      {"#if(1)\n#endif\n", "@1 if ( 1 ) ->1,1\n@2 endif\n"},
      // A chain links each branch to the next and all to its #endif; a
      // chain that the file does not close ends with the file.
      {"#if A\n#if B\n#endif\n#elif C\n#else\n#endif\n#ifdef D\n#elif E\n",
       "@1 if A ->3,5\n@2 if B ->2,2\n@3 endif\n@4 elif C ->4,5\n@5 else ->5,5\n@6 endif\n"
       "@7 ifdef D ->7,8\n@8 elif E ->8,8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(events_of(c.file), c.events);
  }
  // NUL and Ctrl-Z bytes are blanks.
  EXPECT_EQ(events_of(std::string_view("#define A\0 1\n\x1a#include \"z.h\"\n", 28)),
            "define A 1\n@2 include \"z.h\"\n");
  // Stretches longer than the reader takes at once read the same: a control
  // byte or a byte past ASCII in a run, a splice and a NUL in a literal, a
  // splice in an include's operand, a long literal in the text between.
  const Case long_cases[] = {
      {"#define LONG_NAME_OF_A_MACRO_X\x01Y\xc3\xa9Z_past_sixteen\t 1\n",
       "define LONG_NAME_OF_A_MACRO_X\x01Y\xc3\xa9Z_past_sixteen 1\n"},
      {"#include \"a/very/long/directory/name/\\\nthat/goes/on.h\" // c\n#define B 2\n",
       "@1 include \"a/very/long/directory/name/that/goes/on.h\"\ndefine B 2\n"},
      {"#include <a/very/long/directory/name/with/a\"quote>\n",
       "@1 include <a/very/long/directory/name/with/a\"quote>\n"},
      {"x = \"a long string with \\\" and #define in it, then more\"; #define NOT 1\n", ""},
      {"s = \"an unterminated literal that is long\n#define YES 1\n", "define YES 1\n"},
  };
  for (const Case& c : long_cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(events_of(c.file), c.events);
  }
  const char with_nul[] =
      "#define S \"a long literal that goes on \\\n past a splice and\0 a nul\"\n";
  EXPECT_EQ(events_of(std::string_view(with_nul, sizeof with_nul - 1)),
            "define S \"a long literal that goes on  past a splice and  a nul\"\n");
}

// Where a stop stands against the stretches the reader takes at once
// changes nothing: a directive, a literal or a comment read after text of
// any length.
TEST(CompilerCEvents, StopsReadTheSameAtEveryOffset) {
  for (std::size_t pad = 0; pad <= 80; ++pad) {
    std::string file(pad, 'x');
    file += "\n#define A 1\n";
    file += std::string(pad, 'y');
    file += " \"q/*\" '/*' /* a\n#define NOT 1 */ x\\\n#define NOT 2\n#include \"f.h\"\n";
    SCOPED_TRACE(pad);
    EXPECT_EQ(events_of(file), "define A 1\n@6 include \"f.h\"\n");
  }
}

TEST(CompilerCEvents, DefinitionsNextToEachOtherAreOneRun) {
  PpNames names;
  PpStorage storage;
  const PpFile& store = read_pp_events(
      "#define A 1\n#pragma pack(1)\n#define B 2\n#ifdef A\n#define C 3\n#endif\n", names, storage);
  ASSERT_EQ(store.runs.size(), 2u);
  EXPECT_EQ(store.runs[0].count, 2u);
  EXPECT_EQ(store.runs[1].count, 1u);
}

// A run joins the run before it in its branch when only #ifdef and #ifndef
// chains that neither read nor define its names stand between them; it
// stays apart when anything else does, or when they do.
TEST(CompilerCEvents, ARunJoinsAnEarlierOneWhereNothingBetweenCanTell) {
  struct Case {
    const char* file;
    const char* events;
  };
  const Case cases[] = {
      {"#define A 1\n#ifdef X\n#define B 2\n#else\n#define C 3\n#endif\n#define D 4\n"
       "#ifndef Y\n#endif\n#define E 5\n",
       "define A 1\ndefine D 4\ndefine E 5\n@2 ifdef X ->3,5\ndefine B 2\n@4 else ->5,5\n"
       "define C 3\n@6 endif\n@8 ifndef Y ->7,7\n@9 endif\n"},
      // Within a branch too, but never into another branch.
      {"#ifdef X\n#define A 1\n#ifdef Y\n#endif\n#define B 2\n#else\n#define C 3\n#endif\n"
       "#define E 5\n",
       "@1 ifdef X ->4,6\ndefine A 1\ndefine B 2\n@3 ifdef Y ->3,3\n@4 endif\n@6 else ->6,6\n"
       "define C 3\n@8 endif\ndefine E 5\n"},
      // A name read between, or defined between, keeps its run apart.
      {"#define A 1\n#ifdef D\n#endif\n#define D 4\n",
       "define A 1\n@2 ifdef D ->2,2\n@3 endif\ndefine D 4\n"},
      {"#define A 1\n#ifdef X\n#define D 2\n#endif\n#define D 4\n",
       "define A 1\n@2 ifdef X ->3,3\ndefine D 2\n@4 endif\ndefine D 4\n"},
      // So does an include, an #if, an #elif, an #undef or #pragma once.
      {"#define A 1\n#ifdef X\n#include \"x.h\"\n#endif\n#define B 2\n",
       "define A 1\n@2 ifdef X ->3,3\n@3 include \"x.h\"\n@4 endif\ndefine B 2\n"},
      {"#define A 1\n#if X\n#endif\n#define B 2\n",
       "define A 1\n@2 if X ->2,2\n@3 endif\ndefine B 2\n"},
      {"#define A 1\n#ifdef X\n#elif Y\n#endif\n#define B 2\n",
       "define A 1\n@2 ifdef X ->2,3\n@3 elif Y ->3,3\n@4 endif\ndefine B 2\n"},
      {"#define A 1\n#ifdef X\n#undef Z\n#endif\n#define B 2\n",
       "define A 1\n@2 ifdef X ->3,3\nundef Z\n@4 endif\ndefine B 2\n"},
      {"#define A 1\n#ifdef X\n#pragma once\n#endif\n#define B 2\n",
       "define A 1\n@2 ifdef X ->3,3\n@3 once\n@4 endif\ndefine B 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(events_of(c.file), c.events);
  }
}

// Threads that share the names and one file's reduction parse each of its
// definitions once, when the first of them expands it, and all of them get
// that parse and the same name ids, while each interns names of its own.
TEST(CompilerCEvents, ThreadsShareOneParseOfEachDefinition) {
  CompilerShare share;
  PpStorage& storage = share.new_storage();
  std::string file;
  for (int index = 0; index < 200; ++index) {
    std::string name(1, 'M');
    name += std::to_string(index);
    file += "#define ";
    file += name;
    file += "(a) (a + ";
    file += name;
    file += "_inner + SHARED)\n";
  }
  const PpFile& read = read_pp_events(file, share.names, storage);
  std::span<const StoredDefine* const> defines = read.run_defines;
  ASSERT_EQ(defines.size(), 200u);
  constexpr int thread_count = 4;
  std::vector<std::vector<const MacroDefinition*>> seen(thread_count);
  std::vector<std::vector<int>> ids(thread_count);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < thread_count; ++thread) {
    threads.emplace_back([&, thread] {
      for (std::size_t index = 0; index < defines.size(); ++index) {
        // Each thread starts at another definition, so that they meet.
        const StoredDefine& define = *defines[(index + 50 * thread) % defines.size()];
        seen[thread].push_back(definition_of(define, share.names));
        std::string own = std::to_string(thread);
        own += "_own_";
        own += std::to_string(index);
        share.names.identifier(own);
      }
      for (const StoredDefine* define : defines) {
        for (const PpToken& token : definition_of(*define, share.names)->replacement) {
          ids[thread].push_back(token.name_id);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int thread = 0; thread < thread_count; ++thread) {
    for (std::size_t index = 0; index < defines.size(); ++index) {
      EXPECT_EQ(seen[thread][index], defines[(index + 50 * thread) % defines.size()]->parsed.get());
    }
    EXPECT_EQ(ids[thread], ids[0]);
  }
  const MacroDefinition& first = *defines[0]->parsed;
  ASSERT_EQ(first.replacement.size(), 7u);
  EXPECT_EQ(share.names.identifiers().name(first.replacement[3].name_id), "M0_inner");
  EXPECT_EQ(first.replacement[5].name_id, share.names.identifier("SHARED"));
}

// The macro table against a plain map: runs applied at once for their own
// names, names made shared at any time, a source's reset, the state that
// comes back to the same value whenever the macros do, and the log that
// tells exactly whether they are as they were at an earlier mark. At a
// reset the runs added since the last one are forgotten now and then, as a
// scanned source's are, their definitions spoilt as if freed, and their ids
// given again. The ids stand on both sides of the table's page ends, and one
// far past the rest.
TEST(CompilerCMacroTable, AgreesWithAPlainMap) {
  std::mt19937 random(7);
  auto pick = [&](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
  constexpr int names = 8;
  constexpr int ids[names] = {0, 1, 4095, 4096, 4097, 8191, 12288, 200000};
  std::deque<StoredDefine> defines;
  std::deque<std::string> texts;
  auto make_define = [&](int name_id) {
    StoredDefine& define = defines.emplace_back();
    define.name_id = name_id;
    static const char* const values[] = {"1", "2", "x"};
    std::string& text = texts.emplace_back(1, 'N');
    text += std::to_string(name_id);
    text += ' ';
    text += values[pick(3)];
    define.text = text;
    define.key = mix_key(std::hash<std::string>{}(text));
    return &define;
  };
  for (int round = 0; round < 200; ++round) {
    PpMacroTable table;
    std::map<int, const StoredDefine*> model;
    std::deque<std::vector<const StoredDefine*>> runs; // where the table reads them
    std::vector<char> shared(names, 0);
    // By name: the table's retractions when it was last found defined.
    std::vector<std::uint64_t> held(names, 0);
    using Texts = std::map<int, std::string_view>;
    std::vector<std::pair<PpMacroTable::Mark, Texts>> marks; // of this source
    std::size_t source_runs = 0; // the first run added since the last reset
    std::vector<char> forgotten; // by run
    for (int step = 0; step < 60; ++step) {
      switch (pick(6)) {
      case 0: {
        std::vector<const StoredDefine*>& run = runs.emplace_back();
        for (int count = 1 + pick(4); count > 0; --count) {
          run.push_back(make_define(ids[pick(names)]));
        }
        ASSERT_EQ(table.add_run(run.data(), run.size()), static_cast<int>(runs.size()) - 1);
        forgotten.push_back(0);
        break;
      }
      case 1: {
        int name = pick(names);
        table.make_shared(ids[name]);
        shared[static_cast<std::size_t>(name)] = 1;
        break;
      }
      case 2:
        if (!runs.empty()) {
          int run = pick(static_cast<int>(runs.size()));
          if (forgotten[static_cast<std::size_t>(run)]) {
            break;
          }
          table.apply_run(run);
          for (const StoredDefine* define : runs[static_cast<std::size_t>(run)]) {
            model[define->name_id] = define;
          }
        }
        break;
      case 3: {
        int name = pick(names);
        int name_id = ids[name];
        if (shared[static_cast<std::size_t>(name)]) {
          if (pick(2) == 0) {
            table.undefine(name_id);
            model.erase(name_id);
          } else {
            const StoredDefine* define = make_define(name_id);
            table.define(define);
            model[name_id] = define;
          }
        }
        break;
      }
      case 4:
        if (pick(8) == 0) {
          bool forget = pick(2) == 0;
          for (std::size_t run = source_runs; forget && run < runs.size(); ++run) {
            table.forget_run(static_cast<int>(run), runs[run].size());
            forgotten[run] = 1;
          }
          table.reset();
          model.clear();
          marks.clear();
          for (std::size_t run = source_runs; forget && run < runs.size(); ++run) {
            for (const StoredDefine* define : runs[run]) {
              StoredDefine& spoilt = const_cast<StoredDefine&>(*define);
              spoilt.name_id = -1;
              spoilt.text = "freed";
              spoilt.key = 0;
            }
          }
          if (forget && pick(2) == 0) {
            table.drop_runs_from(static_cast<int>(source_runs));
            runs.resize(source_runs);
            forgotten.resize(source_runs);
          }
          source_runs = runs.size();
        }
        break;
      default:
        break;
      }
      std::uint64_t state = 0;
      for (int name = 0; name < names; ++name) {
        int name_id = ids[name];
        const StoredDefine* found = table.find(name_id);
        auto expected = model.find(name_id);
        SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
        ASSERT_EQ(found != nullptr, expected != model.end()) << "name " << name_id;
        // Defined still while nothing was taken away.
        std::uint64_t& then = held[static_cast<std::size_t>(name)];
        EXPECT_TRUE(then != table.retractions() || found) << "name " << name_id;
        if (found) {
          then = table.retractions();
          EXPECT_EQ(found->text, expected->second->text);
          state ^= found->key;
        }
      }
      ASSERT_EQ(table.state(), state);
      Texts in_force;
      for (const auto& [name_id, define] : model) {
        in_force[name_id] = define->text;
      }
      // Never unchanged when the macros differ.
      for (const auto& [mark, then] : marks) {
        if (table.unchanged_since(mark)) {
          EXPECT_EQ(in_force, then) << "mark " << mark.changes << "/" << mark.lasting;
        }
      }
      EXPECT_TRUE(table.unchanged_since(table.mark()));
      marks.emplace_back(table.mark(), std::move(in_force));
    }
  }
}

// Two states whose values are equal are told apart, and changes that undo
// each other are seen as none.
TEST(CompilerCMacroTable, MarksTellStatesApartExactly) {
  StoredDefine one{0, "A 1", 5, {}, nullptr};
  StoredDefine other{1, "B 1", 5, {}, nullptr}; // the same key: the values collide
  StoredDefine again{0, "A 1", 5, {}, nullptr};
  StoredDefine two{0, "A 2", 9, {}, nullptr};
  PpMacroTable table;
  for (int name_id : {0, 1}) {
    table.make_shared(name_id);
  }
  table.define(&one);
  PpMacroTable::Mark with_one = table.mark();
  std::uint64_t state = table.state();
  table.undefine(0);
  table.define(&other);
  EXPECT_EQ(table.state(), state);
  EXPECT_FALSE(table.unchanged_since(with_one));
  table.undefine(1);
  table.define(&again);
  EXPECT_TRUE(table.unchanged_since(with_one));
  table.define(&two);
  EXPECT_FALSE(table.unchanged_since(with_one));
  table.close_file(3);
  table.define(&one);
  EXPECT_FALSE(table.unchanged_since(with_one));
}

} // namespace
} // namespace vesk
