// The C files of the compiler rules reduced to their directives: each file is
// read once per run into events (a run of #defines, #undef, the conditionals,
// the includes, #pragma once), each conditional knowing where its next branch
// and its #endif stand, so that a group that is off is passed over at once.
// Only scan/ and its tests use this header.
#pragma once

#include "scan/cpp/preprocessor.h"
#include "scan/names.h"
#include "scan/shared.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A #define as read: its operands with every comment and run of blanks made
// one blank outside literals, which is also what makes two definitions
// identical. The definition is parsed when an expansion first needs it.
struct StoredDefine {
  int name_id = -1;
  std::string_view text;
  std::uint64_t key = 0; // stands for the name and the definition in a macro state
  mutable bool parse_tried = false;
  mutable std::unique_ptr<MacroDefinition> parsed; // null when it cannot be parsed
};

// The tokens of an #if, an #elif or a computed #include, identifiers holding
// their name ids. An #if without identifiers has the same value everywhere.
struct PpExpression {
  std::vector<PpToken> tokens;
  bool constant = false;
  std::optional<bool> value; // when constant
};

enum class PpEventKind : std::uint8_t {
  kDefines, // value: a run of definitions
  kUndef,   // value: name id
  kIf,      // value: expression
  kIfdef,   // value: name id, -1 when no name follows
  kIfndef,
  kElif, // value: expression
  kElse,
  kEndif,
  kQuotedInclude,   // value: include name id
  kSystemInclude,   // value: include name id
  kComputedInclude, // value: expression
  kPragmaOnce,
};

// next: of a conditional that opens or continues a chain, the index of its
// chain's next #elif, #else or #endif, or the file's end when the file ends
// first; end: the chain's #endif, or the file's end. Indices are into the
// store's events. Its line stands apart, read only for a message.
struct PpEvent {
  PpEventKind kind;
  int value;
  std::uint32_t next = 0;
  std::uint32_t end = 0;
};

// A stretch of run_defines: definitions that follow one another in a file
// with no other directive between them.
struct DefineRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// What the reading of every file keeps, for the whole run.
struct PpStore {
  NamePool identifiers;   // macro names; PpToken::name_id holds these
  NamePool include_names; // the names of quoted and system includes
  TextArena texts;
  std::deque<StoredDefine> defines;
  std::vector<const StoredDefine*> run_defines;
  std::vector<DefineRun> runs;
  std::deque<PpExpression> expressions;
  std::vector<PpEvent> events; // of every file, one after the other
  std::vector<int> lines;      // by event: the line of its '#'; 0 for a run
};

// A 64-bit value mixed so that every bit of it reaches every bit of the key.
inline std::uint64_t mix_key(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9ULL;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBULL;
  value ^= value >> 31;
  return value;
}

// The macros in force, an array by name id. An entry counts only in the
// generation it was set in, so a new source forgets every macro at once. The
// state is the exclusive or of the keys of what is defined (and of the files
// that #pragma once has closed), so that it comes back to the same value
// whenever the macros do. Two states with the same value may still differ, so
// the table also logs its changes since the source began: a mark is a place in
// that log, and unchanged_since(mark) tells exactly whether the macros are as
// they were there.
//
// A run of definitions is applied at once for the names that it alone defines
// (no other run defines them, nothing undefines them, none is given for the
// run): once applied in a generation it holds them until the next, so a name
// of its own is looked up through the run. Its other names are set one by
// one. A name read later in another run or an #undef becomes a name of the
// second kind, set in place where its run holds it.
class PpMacroTable {
 public:
  void reset() {
    ++generation_;
    state_ = 0;
    changes_.clear();
  }

  const StoredDefine* find(int name_id) const {
    if (name_id < 0 || static_cast<std::size_t>(name_id) >= names_.size()) {
      return nullptr;
    }
    const Name& name = names_[static_cast<std::size_t>(name_id)];
    if (name.home >= 0) {
      return runs_[static_cast<std::size_t>(name.home)].generation == generation_ ? name.define
                                                                                  : nullptr;
    }
    return name.generation == generation_ ? name.define : nullptr;
  }

  // A redefinition identical to the one in force changes nothing. Neither
  // is ever called for a name that a run holds.
  void define(const StoredDefine* define);
  void undefine(int name_id);
  // Takes a name from the run that held it: a given definition, an #undef
  // or a second run names it.
  void make_shared(int name_id);
  // The new run's id; its definitions in file order, the last of a name
  // counting.
  int add_run(const StoredDefine* const* defines, std::size_t count);
  void apply_run(int run_id) {
    Run& run = runs_[static_cast<std::size_t>(run_id)];
    if (run.generation != generation_) {
      // Its own names are defined by it alone; one made shared later may
      // come undone, which the check then takes for a change, as it was one.
      run.generation = generation_;
      state_ ^= run.own_key;
      if (run.own_names > 0) {
        changes_.push_back(Change{lasting, nullptr});
      }
    }
    if (run.others > 0) {
      define_others(run_id);
    }
  }

  // #pragma once closes a file for the rest of the source.
  void close_file(std::uint64_t key) {
    state_ ^= key;
    changes_.push_back(Change{lasting, nullptr});
  }
  std::uint64_t state() const { return state_; }
  std::size_t mark() const { return changes_.size(); }
  // The macros in force, and the files closed, are those at mark, a mark of
  // this source. False also when it cannot tell: too many changes came since
  // to check them, or a run applied since was taken apart and undone.
  bool unchanged_since(std::size_t mark) {
    return mark == changes_.size() || unchanged_through_log(mark);
  }

 private:
  static constexpr int unclaimed = -1;
  static constexpr int shared = -2;
  static constexpr int lasting = -1; // a change that is taken never to come undone

  // A name's definition changed, and what it was before (nullptr: none); or,
  // with lasting, a run applied or a file closed.
  struct Change {
    int name_id;
    const StoredDefine* before;
  };

  // What a lookup reads, in 16 bytes.
  struct Name {
    int home = unclaimed;                 // the run that alone defines it, unclaimed or shared
    std::uint32_t generation = 0;         // of define, for a name that no run holds
    const StoredDefine* define = nullptr; // the definition of its home run, or in force
  };
  // What an application reads, in 24 bytes; the other names' definitions
  // stand apart, in others_.
  struct Run {
    std::uint64_t own_key = 0;    // the keys of its own names
    std::uint32_t generation = 0; // when it was last applied
    std::uint32_t own_names = 0;
    std::uint32_t others = 0; // how many
  };

  void add_other(int run_id, const StoredDefine* define);
  void define_others(int run_id);

  Name& name_for(int name_id);
  bool unchanged_through_log(std::size_t mark);

  std::vector<Name> names_;
  std::vector<int> last_run_; // by name id: the last run that named it, while runs are added
  std::vector<Run> runs_;
  std::vector<std::vector<const StoredDefine*>> others_; // by run
  std::uint32_t generation_ = 1;
  std::uint64_t state_ = 0;
  std::vector<Change> changes_;        // since the source began
  std::vector<std::uint32_t> checked_; // by name id: the check that last met it
  std::uint32_t check_ = 0;
};

// Gives identifier tokens their name ids.
void name_identifiers(std::vector<PpToken>& tokens, NamePool& identifiers);

// Reads a C file as the compiler rules do (splices joined, comments removed
// outside literals, directives found at the start of logical lines) and
// appends its events to the store. The index of its first event is the
// store's event count before the call.
void read_pp_events(std::string_view bytes, PpStore& store);

// The C scanner of the compiler rules, and the same with gcc's order for
// quoted includes.
std::unique_ptr<CSourceScanner> make_compiler_c_scanner(ScanContext& context);
std::unique_ptr<CSourceScanner> make_gcc_c_scanner(ScanContext& context);

} // namespace vesk
