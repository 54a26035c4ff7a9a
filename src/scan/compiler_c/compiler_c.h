// The C files of the compiler rules reduced to their directives: each file is
// read once per run into events (a run of #defines, #undef, the conditionals,
// the includes, #pragma once), each conditional knowing where its next branch
// and its #endif stand, so that a group that is off is passed over at once.
// Only scan/ and its tests use this header.
#pragma once

#include "scan/cpp/preprocessor.h"
#include "scan/names.h"
#include "scan/shared.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

// A #define as read: its operands with every comment and run of blanks made
// one blank outside literals, which is also what makes two definitions
// identical. The definition is parsed when an expansion first needs it, once
// whichever scan thread needs it first; one that a plain check cannot tell
// apart from a definition that does not parse is parsed as it is read.
struct StoredDefine {
  int name_id = -1;
  std::string_view text;
  std::uint64_t key = 0; // stands for the name and the definition in a macro state
  mutable std::once_flag parse_once;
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
// file's events. Of a quoted include, next counts the quoted includes before
// it in the file. Its line stands apart, read only for a message.
struct PpEvent {
  PpEventKind kind;
  int value;
  std::uint32_t next = 0;
  std::uint32_t end = 0;
};

// A stretch of a file's run_defines: definitions that follow one another in
// the file with no other directive between them.
struct DefineRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// What a file reduces to: the same whichever scan thread read it, and never
// changed once read. Runs and expressions are numbered within the file. Its
// parts stand one after the other in its reader's storage, not in an
// allocation each.
struct PpFile {
  std::span<const PpEvent> events;
  std::span<const int> lines; // by event: the line of its '#'; 0 for a run
  std::span<const StoredDefine* const> run_defines;
  std::span<const DefineRun> runs;
  std::vector<PpExpression> expressions;
  std::uint32_t quoted_includes = 0;
};

// The parts of the file being read, as they grow, and what the reading of
// a file needs beside them; all reused from file to file.
struct PpFileParts {
  std::vector<PpEvent> events;
  std::vector<int> lines;
  std::vector<const StoredDefine*> run_defines;
  std::vector<DefineRun> runs;
  std::vector<PpExpression> expressions;
  std::uint32_t quoted_includes = 0;
  // Definitions that joined an earlier run, by that run, in file order.
  std::vector<std::pair<std::uint32_t, const StoredDefine*>> joined;
  std::vector<const StoredDefine*> regrouped; // run_defines with the joined ones in place
  std::vector<int> crossed; // names that a run joining an earlier one must not define
  // An open chain: its #if, #ifdef or #ifndef, and its latest branch.
  struct Chain {
    std::size_t first = 0;
    std::size_t last = 0;
  };
  // The file's top, or a branch of an open chain: the run that later runs of
  // the branch may join, and where the names that they must not define begin
  // in crossed. The run counts only while no seal came after it.
  struct Branch {
    int run = -1;
    std::uint32_t seal = 0;
    std::size_t crossed_from = 0;
  };
  std::vector<Chain> chains;            // innermost last
  std::vector<Branch> branches;         // the file's top, then one for each open chain
  std::vector<const StoredDefine*> run; // the definitions of the run being read
  std::string text;                     // the directive being read
};

// The names of the compiler rules' reading: macro names (PpToken::name_id
// holds these) and the names of quoted and system includes. Shared by scan
// threads, a name is found without their lock and added under it.
class PpNames {
 public:
  // Marks the names as read by threads that do not hold the lock.
  void share() {
    shared_ = true;
    identifiers_.share();
    include_names_.share();
  }
  int identifier(std::string_view name) { return intern(identifiers_, name); }
  int include_name(std::string_view name) { return intern(include_names_, name); }
  const NamePool& identifiers() const { return identifiers_; }
  const NamePool& include_names() const { return include_names_; }

 private:
  int intern(NamePool& pool, std::string_view name) {
    if (!shared_) {
      return pool.intern(name);
    }
    if (int id = pool.find(name); id >= 0) {
      return id;
    }
    std::lock_guard<BriefLock> hold(lock_);
    return pool.intern(name);
  }

  NamePool identifiers_;
  NamePool include_names_;
  BriefLock lock_;
  bool shared_ = false;
};

// What one scanner reads keeps, for the whole run: the files and their
// definitions stay where they are, so that other threads may read them.
// A scanner keeps its sources apart in storage of its own, which a source
// that nothing can reach again once it is scanned leaves empty.
struct PpStorage {
  PpStorage() = default;
  // With blocks of the size: a source's few definitions fill a small one.
  explicit PpStorage(std::size_t block_size) : texts(block_size), parts(block_size) {}
  TextArena texts;
  TextArena parts; // the files' events, lines and runs
  std::deque<StoredDefine> defines;
  std::deque<PpFile> files;
  PpFileParts building; // the file being read, reused from file to file

  // Frees every file and definition kept, when nothing reads them again.
  void forget_files() {
    files.clear();
    defines.clear();
    texts.clear();
    parts.clear();
  }
};

// What the scan threads of the compiler rules share: the names, the storage
// of every scanner, and each header's reduction, by its path, as the first
// thread to read the header made it. A reduction does not depend on the
// macros of a moment, so a thread replays a header read by another as it
// replays one it read itself.
class CompilerShare : public ThreadShare {
 public:
  CompilerShare() { names.share(); }
  PpNames names;

  // A header's reduction, by the file's identity.
  struct SharedFile {
    FileId id;
    const PpFile* file;
  };
  // Storage for one more scanner, kept while the share is.
  PpStorage& new_storage();
  // The reduction kept for the path, or nullptr; it stays where it is.
  const SharedFile* find(const std::string& path);
  // Keeps the reduction for the path, unless one is kept.
  void keep(const std::string& path, const FileId& id, const PpFile& file);

 private:
  ShardedPathMap<SharedFile> files_;
  std::mutex storage_lock_;
  std::deque<PpStorage> storages_;
};

std::unique_ptr<ThreadShare> make_compiler_thread_share();

// A 64-bit value mixed so that every bit of it reaches every bit of the key.
inline std::uint64_t mix_key(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9ULL;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBULL;
  value ^= value >> 31;
  return value;
}

// The macros in force, by name id. An entry counts only in the generation it
// was set in, so a new source forgets every macro at once. The state is the
// exclusive or of the keys of what is defined (and of the files that #pragma
// once has closed), so that it comes back to the same value whenever the
// macros do. Two states with the same value may still differ, so the table
// also logs its changes since the source began: a mark is a place in that
// log, and unchanged_since(mark) tells exactly whether the macros are as they
// were there.
//
// A run of definitions is applied at once for the names that it alone defines
// (no other run defines them, nothing undefines them, none is given for the
// run): once applied in a generation it holds them until the next, so a name
// of its own is looked up through the run. Its other names are set one by
// one. A name read later in another run or an #undef becomes a name of the
// second kind, set in place where its run holds it.
//
// The ids are those of every name the scan threads have met, most of them in
// other threads' sources, so a name costs a table eight bytes: the run that
// holds it and its place there, or its entry among the few names set one by
// one. The names stand in pages, made as the ids reach them and never moved.
class PpMacroTable {
 public:
  void reset() {
    ++generation_;
    state_ = 0;
    changes_.clear();
    lasting_ = 0;
    ++retractions_;
  }

  // Counts what takes definitions away: a new source, an #undef. A name
  // found defined stays defined while the count stays as it was then (a
  // definition replaced, or a name taken from its run, keeps it defined).
  std::uint64_t retractions() const { return retractions_; }

  const StoredDefine* find(int name_id) const {
    std::size_t index = static_cast<std::size_t>(name_id); // a negative id is past every page
    if ((index >> page_bits) >= pages_.size()) {
      return nullptr;
    }
    return find_at(index);
  }
  // find(name_id) != nullptr, without reading the definition.
  bool defined(int name_id) const {
    std::size_t index = static_cast<std::size_t>(name_id);
    return (index >> page_bits) < pages_.size() && defined_at(index);
  }
  // The place of the name's entry, which is the name's id, its page made at
  // the first call: find_at and defined_at read the entry there without a
  // check of its page.
  std::size_t place_for(int name_id);
  bool defined_at(std::size_t place) const {
    const Name& name = pages_[place >> page_bits][place & page_mask];
    if (name.home >= 0) {
      return runs_[static_cast<std::size_t>(name.home)].generation == generation_;
    }
    return name.home == shared && shared_[name.index].generation == generation_ &&
           shared_[name.index].define != nullptr;
  }
  const StoredDefine* find_at(std::size_t place) const {
    const Name& name = pages_[place >> page_bits][place & page_mask];
    if (name.home >= 0) {
      const Run& run = runs_[static_cast<std::size_t>(name.home)];
      return run.generation == generation_ ? run.defines[name.index] : nullptr;
    }
    if (name.home == shared) {
      const Shared& entry = shared_[name.index];
      return entry.generation == generation_ ? entry.define : nullptr;
    }
    return nullptr;
  }

  // A redefinition identical to the one in force changes nothing. Neither
  // is ever called for a name that a run holds.
  void define(const StoredDefine* define);
  void undefine(int name_id);
  // Takes a name from the run that held it: a given definition, an #undef
  // or a second run names it.
  void make_shared(int name_id);
  // The new run's id; its definitions in file order, the last of a name
  // counting. They stay where they are while the table does, or until the
  // run is forgotten.
  int add_run(const StoredDefine* const* defines, std::size_t count);
  // The id the next run takes.
  int run_count() const { return static_cast<int>(runs_.size()); }
  // Forgets the run of count definitions, which nothing applies again: the
  // names that it alone defined are nobody's again, and a name taken from it
  // stays shared, its entry counting only in the generation it was set in.
  // Its definitions may be freed once the table is reset.
  void forget_run(int run_id, std::size_t count);
  // Gives the ids from first on again: every run from there is forgotten.
  void drop_runs_from(int first) { runs_.resize(static_cast<std::size_t>(first)); }
  void apply_run(int run_id) {
    Run& run = runs_[static_cast<std::size_t>(run_id)];
    if (run.generation != generation_) {
      // Its own names are defined by it alone; one made shared later may
      // come undone, which the check then takes for a change, as it was one.
      run.generation = generation_;
      state_ ^= run.own_key;
      if (run.own_names > 0) {
        ++lasting_;
      }
    }
    if (run.has_others) {
      define_others(run_id);
    }
  }

  // #pragma once closes a file for the rest of the source.
  void close_file(std::uint64_t key) {
    state_ ^= key;
    ++lasting_;
  }
  std::uint64_t state() const { return state_; }
  // A place in the log, and how many changes taken never to come undone
  // (a run applied, a file closed) came before it; those stand apart from
  // the log, as a check passes none of them.
  struct Mark {
    std::size_t changes = 0;
    std::uint32_t lasting = 0;
  };
  Mark mark() const { return Mark{changes_.size(), lasting_}; }
  // The macros in force, and the files closed, are those at mark, a mark of
  // this source. False also when it cannot tell: too many changes came since
  // to check them, or a run applied since was taken apart and undone.
  bool unchanged_since(const Mark& mark) {
    return mark.lasting == lasting_ &&
           (mark.changes == changes_.size() || unchanged_through_log(mark.changes));
  }

 private:
  static constexpr int unclaimed = -1;
  static constexpr int shared = -2;
  static constexpr unsigned page_bits = 12;
  static constexpr std::size_t page_mask = (std::size_t{1} << page_bits) - 1;

  // Of a name that a run holds, that run and the place of its definition
  // among the run's; of a shared name, its entry in shared_.
  struct Name {
    int home = unclaimed; // the run that alone defines it, unclaimed or shared
    std::uint32_t index = 0;
  };
  // A name set one by one: its definition in force, counting only in the
  // generation it was set in.
  struct Shared {
    const StoredDefine* define = nullptr;
    std::uint32_t generation = 0;
    std::uint32_t checked =
        0; // the pass that last met it, a check of the log or the adding of a run
  };
  // What an application reads, in 24 bytes; the other names' definitions
  // stand apart, in others_.
  struct Run {
    std::uint64_t own_key = 0;                    // the keys of its own names
    const StoredDefine* const* defines = nullptr; // as given to add_run
    std::uint32_t generation = 0;                 // when it was last applied
    std::uint32_t own_names : 31 = 0;
    std::uint32_t has_others : 1 = 0;
  };
  // A shared name's definition changed, and what it was before (nullptr: none).
  struct Change {
    std::uint32_t entry; // in shared_
    const StoredDefine* before;
  };

  void add_other(int run_id, const StoredDefine* define);
  void define_others(int run_id);

  Name& name_for(int name_id) {
    return pages_[place_for(name_id) >> page_bits][name_id & page_mask];
  }
  // The index of the name's entry in shared_, the name made shared first
  // when it is not.
  std::uint32_t shared_index(int name_id);
  bool unchanged_through_log(std::size_t mark);

  std::vector<std::unique_ptr<Name[]>> pages_; // every page up to the highest id met
  std::vector<Shared> shared_;
  std::vector<Run> runs_;
  // By run, for the runs that have other names: few have any.
  std::unordered_map<int, std::vector<const StoredDefine*>> others_;
  std::uint32_t generation_ = 1;
  std::uint64_t state_ = 0;
  std::vector<Change> changes_; // since the source began
  // Runs applied and files closed since the source began: at most one of
  // each run and file, so the count stays below the runs and files there are.
  std::uint32_t lasting_ = 0;
  std::uint64_t retractions_ = 1;
  std::uint32_t check_ = 0;
  std::uint32_t next_check();
};

// Gives identifier tokens their name ids.
void name_identifiers(std::vector<PpToken>& tokens, PpNames& names);

// The definition, parsed at its first call on any thread; nullptr when it
// does not parse.
const MacroDefinition* definition_of(const StoredDefine& define, PpNames& names);
// Gives a definition its parse already made, unless it has one.
void settle_definition(const StoredDefine& define, MacroDefinition&& definition);

// Reads a C file as the compiler rules do (splices joined, comments removed
// outside literals, directives found at the start of logical lines) into its
// events, kept in the storage.
const PpFile& read_pp_events(std::string_view bytes, PpNames& names, PpStorage& storage);

// The C scanner of the compiler rules, and the same with gcc's order for
// quoted includes.
std::unique_ptr<CSourceScanner> make_compiler_c_scanner(ScanContext& context);
std::unique_ptr<CSourceScanner> make_gcc_c_scanner(ScanContext& context);

} // namespace vesk
