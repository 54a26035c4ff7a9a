// The --jobs option as the parser reads it from VESK and the command line:
// which count a run takes, and which values end it. The end-to-end cases show
// the same on the real binary and its files.
#include "host/abort.h"
#include "host/memory_host.h"
#include "run/run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The job count after the VESK words (when given) and then the arguments.
int jobs_after(const char* vesk_words, const std::vector<std::string>& arguments) {
  MemoryHost host;
  if (vesk_words != nullptr) {
    host.set_env("VESK", vesk_words);
  }
  RunState state(host);
  load_env_options(state);
  parse_options(state, arguments);
  return state.options.jobs;
}

TEST(JobsOption, TheLastGoodValueWinsAndTheCommandLineOverVesk) {
  struct Case {
    const char* vesk_words;
    std::vector<std::string> arguments;
    int jobs; // 0: not given, one per processor
  };
  const Case cases[] = {
      {nullptr, {"vesk"}, 0},
      {nullptr, {"vesk", "--jobs=1"}, 1},
      {nullptr, {"vesk", "--jobs=1024"}, 1024},
      {nullptr, {"vesk", "--jobs=007"}, 7},
      {nullptr, {"vesk", "--jobs=3", "-c", "--jobs=5"}, 5},
      {"--jobs=2", {"vesk"}, 2},
      {"-c;--jobs=2 -s", {"vesk", "--jobs=6"}, 6},
      {"--jobs=2", {"vesk", "-x"}, 2},
      // After -D every word of its vector is an identifier.
      {nullptr, {"vesk", "--jobs=4", "-D", "--jobs=0"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    EXPECT_EQ(jobs_after(c.vesk_words, c.arguments), c.jobs);
  }
}

TEST(JobsOption, ABadValueEndsTheRunWithItsMessage) {
  struct Case {
    std::string word;
    const char* shown; // the value as the message quotes it
  };
  const Case cases[] = {
      {"--jobs", ""},
      {"--jobs=", ""},
      {"--jobs=0", "0"},
      {"--jobs=00", "00"},
      {"--jobs=1025", "1025"},
      {"--jobs=-3", "-3"},
      {"--jobs=+4", "+4"},
      {"--jobs=4x", "4x"},
      {"--jobs= 4", " 4"},
      {"--jobs=4 ", "4 "},
      {"--jobs=0x10", "0x10"},
      {"--jobs=--jobs=2", "--jobs=2"},
      {"--jobs=99999999999999999999", "99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    MemoryHost host;
    host.add_file("Makefile", "SRCS = x.c\n");
    host.add_file("x.c", "int x;\n");
    try {
      run_vesk(host, {"vesk", c.word});
      ADD_FAILURE() << "the run went on";
    } catch (const RunAborted& ended) {
      EXPECT_EQ(ended.status, 8);
      EXPECT_TRUE(ended.say_aborted);
    }
    EXPECT_EQ(host.out(), "vesk: bad value for --jobs: '" + std::string(c.shown) + "'\n");
    EXPECT_EQ(host.read_file("Makefile")->bytes.view(), "SRCS = x.c\n");
    EXPECT_FALSE(host.read_file("Makefile.bak"));
  }
}

TEST(JobsOption, ABadValueInVeskEndsTheRunWhateverTheCommandLineSays) {
  MemoryHost host;
  host.set_env("VESK", "--jobs=0");
  EXPECT_THROW(run_vesk(host, {"vesk", "--jobs=4"}), RunAborted);
  EXPECT_EQ(host.out(), "vesk: bad value for --jobs: '0'\n");
}

} // namespace
} // namespace vesk
