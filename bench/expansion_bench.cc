// Times the expansion of $(NAME) references against the size of the text it
// produces. Five shapes, each at five sizes that double from about 50 KB to
// about 900 KB, short of the expansion's bound of 1 MiB: many references in
// the text, many references in one macro's value, many empty references in a
// value before a long text, values nested in values, each before a text of
// its own, and a chain of macros that each insert the one below twice. Each
// size is expanded several times; the fastest run is reported, as the
// machine's noise only ever adds time, with the nanoseconds per byte produced
// and the ratio to the half size. The run exits with status 1 when, for any
// shape, the cost per byte at the largest size is more than 3 times that at
// the second: linear growth keeps it near 1 (the buffers of the largest
// sizes pay for fresh pages from the system), quadratic growth makes it 8.
// The smallest size takes tens of microseconds, where a timer tick weighs as
// much as the work, so it is shown only.
//   expansion_bench [RUNS]
#include "host/memory_host.h"
#include "macros/macros.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr double per_byte_growth_limit = 3;
constexpr int steps = 5;

// The number of references at the step'th size (0 is the smallest).
int reference_count(int step) { return 600 << step; }

// A word of 96 bytes, the value of W.
std::string word() { return std::string(95, 'w') + " "; }

std::string references_in_text(MacroTables& macros, int step) {
  define_makefile_macro(macros, "W=" + word());
  std::string text;
  for (int count = 0; count < reference_count(step); ++count) {
    text += "$(W)";
  }
  return text;
}

std::string references_in_a_value(MacroTables& macros, int step) {
  define_makefile_macro(macros, "W=" + word());
  std::string value = "L=x";
  for (int count = 0; count < reference_count(step); ++count) {
    value += "$(W)";
  }
  define_makefile_macro(macros, value);
  return "a $(L) b";
}

std::string empty_references_before_text(MacroTables& macros, int step) {
  define_makefile_macro(macros, "E=");
  std::string value = "L=x";
  for (int count = 0; count < reference_count(step); ++count) {
    value += "$(E)";
  }
  value += std::string(96 * static_cast<std::size_t>(reference_count(step)), 't');
  define_makefile_macro(macros, value);
  return "$(L)";
}

// The level'th macro of a chain, and a reference to it. Built with appends:
// GCC 12 warns falsely about "A" + std::string here.
std::string level_name(char letter, int level) {
  std::string name(1, letter);
  name += std::to_string(level);
  return name;
}

std::string reference_to(const std::string& name) {
  std::string reference = "$(";
  reference += name;
  reference += ")";
  return reference;
}

std::string nested_values(MacroTables& macros, int step) {
  // V0 is empty; each V<n> puts V<n-1> before a text of its own, so every
  // value goes in front of all the text that the values above it left.
  int depth = reference_count(step);
  std::string tail(96, 't');
  for (int level = 1; level <= depth; ++level) {
    define_makefile_macro(macros, level_name('V', level) + "=x" +
                                      reference_to(level_name('V', level - 1)) + tail);
  }
  return reference_to(level_name('V', depth));
}

std::string doubling_chain(MacroTables& macros, int step) {
  define_makefile_macro(macros, "A0=" + std::string(200, 'a'));
  int depth = 8 + step;
  for (int level = 1; level <= depth; ++level) {
    std::string below = reference_to(level_name('A', level - 1));
    define_makefile_macro(macros, level_name('A', level) + "=." + below + below);
  }
  return reference_to(level_name('A', depth));
}

struct Shape {
  const char* title;
  // Defines the macros and returns the text whose expansion is timed.
  std::string (*prepare)(MacroTables& macros, int step);
};

double fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

int run(int runs) {
  const Shape shapes[] = {{"references in the text", references_in_text},
                          {"references in a value", references_in_a_value},
                          {"empty references before a text", empty_references_before_text},
                          {"nested values", nested_values},
                          {"doubling chain", doubling_chain}};
  bool linear = true;
  std::printf("| shape | output bytes | fastest ms | ns per byte | vs half the output |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const Shape& shape : shapes) {
    double previous = 0;
    double second_per_byte = 0;
    for (int step = 0; step < steps; ++step) {
      MemoryHost host;
      MacroTables macros;
      std::string text = shape.prepare(macros, step);
      std::vector<double> seconds;
      std::size_t produced = 0;
      for (int count = 0; count < runs; ++count) {
        auto start = std::chrono::steady_clock::now();
        std::string result = expand_macros(host, macros, text);
        auto stop = std::chrono::steady_clock::now();
        produced = result.size();
        seconds.push_back(std::chrono::duration<double>(stop - start).count());
      }
      double time = fastest(seconds);
      double per_byte = time * 1e9 / static_cast<double>(produced);
      char ratio[32] = "-";
      if (step > 0) {
        std::snprintf(ratio, sizeof ratio, "%.2f", time / previous);
      }
      std::printf("| %s | %zu | %.3f | %.2f | %s |\n", shape.title, produced, time * 1e3, per_byte,
                  ratio);
      if (step == 1) {
        second_per_byte = per_byte;
      }
      if (step == steps - 1 && per_byte > per_byte_growth_limit * second_per_byte) {
        linear = false;
      }
      previous = time;
    }
  }
  std::printf("\n- [%s] 8 times the output costs at most %.0f times as much per byte\n",
              linear ? "met" : "missed", per_byte_growth_limit);
  return linear ? 0 : 1;
}

} // namespace
} // namespace vesk

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  return vesk::run(std::max(runs, 1));
}
