// The classic C rules ("#if" read as "#ifdef", a symbol table searched by
// prefix) and the parts of their cached scan: the symbol names of one run kept
// once each, the symbol table indexed by those names, and a C file reduced to
// the lines that matter to the scan. Only scan/ and its tests use this header.
#pragma once

#include "scan/names.h"
#include "scan/shared.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

// ---------------------------------------------------------------- symbols

struct DefinitionLine {
  bool define;           // false for "#undefine"
  std::string_view name; // may be empty
};
// What a line beginning (after white space) with "#define" or "#undefine"
// defines or forgets; nothing for any other line.
std::optional<DefinitionLine> parse_definition_line(std::string_view line);
// Defines or forgets a symbol when the line (after white space) begins with
// "#define" or "#undefine"; any other line has no effect.
void pp_define_line(PpSymbols& symbols, std::string_view line);
// The name at the start of the text: up to white space, '=' or the end.
std::string_view symbol_name_at(std::string_view text);
// The index of the symbol named at the start of the text (up to white space or
// '='), or -1.
int find_pp_symbol(const PpSymbols& symbols, std::string_view name);
// Forgets every symbol defined since the kept ones.
void release_source_symbols(PpSymbols& symbols);

// ---------------------------------------------------------------- the plain scan

// Removes block comments; in_comment carries over from line to line.
void strip_comments(std::string& output, std::string_view input, bool& in_comment);
enum class Conditional { kNone, kIf, kElif, kIfndef, kElse, kEndif }; // kIf: #if, #ifdef
struct ConditionalLine {
  Conditional directive = Conditional::kNone;
  std::string_view argument; // the text after the directive word, white space skipped
};
// The conditional directive that a line without comments holds.
ConditionalLine parse_conditional(std::string_view line);
// Tracks the conditional directives of one file and blanks a switched-off line.
// cond_stack starts as {1}.
void pp_conditional(std::string& line, std::vector<char>& cond_stack, const PpSymbols& symbols);

void scan_c_file(ScanContext& context, int source_index, const std::string& path);

// ---------------------------------------------------------------- the cached scan

// The C files of one scan of the sources, each read once and kept as the lines
// that define or forget a symbol, open, switch or close a conditional, or hold
// an include; every later reach replays them against the symbols of the
// moment. With the option reread it scans with scan_c_file instead.
class CScanCache : public CSourceScanner {
 public:
  explicit CScanCache(ScanContext& context);
  ~CScanCache();
  CScanCache(const CScanCache&) = delete;
  CScanCache& operator=(const CScanCache&) = delete;
  // Scans a C source and the headers it reaches, then forgets the symbols
  // defined since the kept ones, as scan_c_file and release_source_symbols do.
  void scan_source(int source_index, const std::string& path) override;
  // Leaves the symbol table in context.symbols as the plain scan leaves it.
  void finish() override;
  void read_ahead(const std::vector<const std::string*>& paths) override;

 private:
  struct Replay;
  std::unique_ptr<Replay> replay_;
  ScanContext& context_;
};
// The C scanner of the classic rules: a CScanCache.
std::unique_ptr<CSourceScanner> make_classic_c_scanner(ScanContext& context);
// What the classic rules' scan threads share: a ClassicShare.
std::unique_ptr<ThreadShare> make_classic_thread_share();

// Symbol names, each marked when another name of the pool begins with it.
// The names stand in byte order in a crit-bit tree held in one array: a node
// tells two sets of names apart by the first bit in which they differ, so a
// new name finds its place, and the name that shares the longest beginning
// with it, by one walk down.
//
// Scan threads may share the names (ClassicNames): one thread at a time
// interns, under their lock, while the others read names, sizes, marks and
// the log of marked names without one. A mark is set before the name that
// sets it can be handed to any thread, so a thread that was given a name
// sees every mark that name set.
class SymbolNames {
 public:
  SymbolNames();
  int intern(std::string_view name);
  // The id of a name interned, with every mark it sets, else -1; without
  // the lock of threads that share the names.
  int find(std::string_view name) const { return pool_.find(name); }
  void share() { pool_.share(); }
  std::string_view name(int id) const { return pool_.name(id); }
  std::size_t size() const { return pool_.size(); }
  bool is_extended(int id) const {
    return extended_[static_cast<std::size_t>(id)].load(std::memory_order_relaxed) != 0;
  }
  int empty_id() const { return empty_id_; }
  // Whether names were marked since a reader's cursor into the log.
  bool has_newly_extended(std::size_t cursor) const { return cursor < newly_extended_.size(); }
  // The names marked since the cursor, into taken (cleared first); moves the
  // cursor past them.
  void take_newly_extended(std::size_t& cursor, std::vector<int>& taken) const {
    taken.clear();
    std::size_t end = newly_extended_.size();
    for (; cursor < end; ++cursor) {
      taken.push_back(newly_extended_[cursor]);
    }
  }

 private:
  // A reference to a node (its index) or, below zero, to a name (~id).
  using Ref = int;
  struct Node {
    std::uint32_t bit; // of the names as bit strings, see bit_of()
    Ref child[2];      // by the value of that bit
  };
  void mark_extended(int id);
  // Puts a new name in the tree; the name found on the way down, which
  // shares the longest beginning with it of all the names, or -1 for the
  // first name.
  int insert(int id);

  // A node passed on the walk down, and the side taken there.
  struct Step {
    Ref node;
    unsigned turn;
  };

  NamePool pool_;
  StableArray<std::atomic<std::uint8_t>> extended_; // by name id
  StableArray<int> newly_extended_;                 // in the order marked
  std::vector<Node> nodes_;
  std::vector<Step> path_; // of the name being put in
  Ref root_ = 0;
  bool has_root_ = false;
  int empty_id_ = -1;
};

// A vector in blocks of a fixed size that stay where they are: it holds at
// most a block more than its elements, and never copies them to grow, so a
// scan thread's tables, which grow to the end of the scan, take little more
// room than they fill. Shrunk, it keeps its blocks for what comes next.
template <typename T> class BlockVector {
 public:
  std::size_t size() const { return size_; }
  T& operator[](std::size_t index) { return blocks_[index >> block_bits][index & block_mask]; }
  const T& operator[](std::size_t index) const {
    return blocks_[index >> block_bits][index & block_mask];
  }
  T& emplace_back() {
    if ((size_ >> block_bits) == blocks_.size()) {
      blocks_.push_back(std::make_unique<T[]>(block_mask + 1));
    }
    T& added = (*this)[size_++];
    added = T{};
    return added;
  }
  void push_back(const T& value) { emplace_back() = value; }
  void shrink(std::size_t size) { size_ = size; }

 private:
  static constexpr unsigned block_bits = 12;
  static constexpr std::size_t block_mask = (std::size_t{1} << block_bits) - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// The symbol table of PpSymbols with the same entries and answers, indexed by
// name id. "The first entry whose name begins with N" is the entry holding N
// when there is one, because no entry before it can begin with N (a longer name
// is only ever made from an entry that N would have taken over first); only a
// name that another name extends needs the search along the entries.
//
// Definitions come in runs, the definitions that follow one another in a file,
// registered before they are replayed, as is every name that is forgotten. A
// name that one run alone defines, that is never forgotten, kept or extended
// by another name, cannot be held when its run is replayed for the first time
// since a release, and nothing else can begin with it: such names are appended
// at once, piece by piece, and held by their piece rather than one by one. A
// run replayed again while it stands changes nothing but its other names.
//
// What a lookup reads of a name sits in one record, and the ids of every run
// in one array, so that a replay touches few cache lines and allocates
// nothing.
//
// The table knows a name by an id of its own, given when it first meets the
// name (meet()), so that what it keeps of each name is sized by the names it
// has met, not by all the names, which scan threads that share the names
// add to for the sources of every thread. Every id below but meet()'s
// argument is one of these.
class IndexedSymbols {
 public:
  // The lock, when given, is held while a name is added to the names.
  explicit IndexedSymbols(SymbolNames& names, BriefLock* intern_lock = nullptr);
  void load(const PpSymbols& symbols);
  void store(PpSymbols& symbols);
  // The table's id for the name of the id in the names.
  int meet(int name_id);
  // The run's id.
  int add_run(const int* ids, std::size_t count);
  int add_run(const std::vector<int>& ids) { return add_run(ids.data(), ids.size()); }
  void add_undefinition(int id);
  void define_run(int run);
  void undefine(int id);
  bool defined(int id);
  // Forgets the entries from kept_count on.
  void release();
  // Changes whenever an entry is added, changed or forgotten, never back.
  std::uint64_t version() const { return version_; }

  // How much the table holds: the names met, the runs and their ids, the
  // items.
  struct Extent {
    std::size_t names = 0;
    std::size_t runs = 0;
    std::size_t run_ids = 0;
    std::size_t items = 0;
  };
  Extent extent() const {
    return Extent{states_.size(), runs_.size(), run_ids_.size(), items_.size()};
  }
  // Forgets the names first met and the runs added from the extent from on,
  // when the table holds what it held at the extent to, but the items of
  // those runs, and only the loaded entries, which hold none of those names
  // (after a release): nothing can then find those names or runs. A name met
  // before that one of those runs defined is held one by one from then on.
  // Whether it forgot them; their ids are given again from then on, so the
  // caller holds none of them anywhere else.
  bool forget_since(const Extent& from, const Extent& to);

 private:
  static constexpr int no_run = -1;
  static constexpr int shared = -2;
  static constexpr int claimed = -3; // by the run being added, before its items are built
  static constexpr int empty_id = 0; // the empty name, met first
  // A generation in 16 bits: after the last, every mark of a generation is
  // cleared and the count starts again, which is the same to every test of
  // "set in this generation".
  using Generation = std::uint16_t;
  static constexpr Generation last_generation = 0xFFFF;
  // The most names in a piece, so that a name's place in its piece fits in
  // 16 bits; a longer stretch of names of a run alone is cut into pieces.
  static constexpr int piece_room = 0xFFFF;
  // What the index knows of a name, in 12 bytes. Where it is held is valid
  // only in the generation it was set in, so that a release forgets every
  // position at once.
  struct Name {
    int held_index = -1;
    // The item in items_ that holds it, of its only run; else no_run,
    // shared or claimed.
    int home = no_run;
    Generation held_generation = 0;
    std::uint16_t home_offset = 0; // its place in that item's piece
  };
  // A stretch of a run: a piece of names of the run alone, or one other name.
  // A piece's position is read from the item alone, so it carries the run's
  // touched generation too.
  struct Item {
    int begin = 0; // index into the run's ids
    int end = 0;
    int start = 0;                     // its first entry then
    int run = 0;                       // that it is of
    Generation generation = 0;         // when the piece was last appended
    Generation touched_generation = 0; // the run's, for a lookup of a name
    bool piece = false;
  };
  // In 32 bits, as the ids and items of one thread's runs are far fewer.
  struct Run {
    std::uint32_t first = 0; // of its ids in run_ids_
    std::uint32_t count = 0;
    std::uint32_t item_first = 0; // of its items in items_
    std::uint32_t item_count = 0;
    std::uint32_t item_room = 0; // the items it may have there
    Generation appended_generation = 0;
    // An entry of a piece changed, or a name was shared: the names of its
    // pieces are held one by one until the next release.
    Generation touched_generation = 0;
  };

  const int* ids_of(const Run& run) const { return run_ids_.data() + run.first; }
  Name& state(int id) { return states_[static_cast<std::size_t>(id)]; }
  // The name's only run, no_run or shared.
  int home_run(const Name& name) const {
    if (name.home >= 0) {
      return items_[static_cast<std::size_t>(name.home)].run;
    }
    return name.home == claimed ? static_cast<int>(runs_.size()) - 1 : name.home;
  }
  int name_id(int id) const { return name_ids_[static_cast<std::size_t>(id)]; }
  // The slot of the table's id for the name's id in the names; nullptr
  // unless made, when its page is not there.
  int* local_slot(int pool_id, bool make);
  std::string_view name(int id) const { return names_.name(name_id(id)); }
  void define(int id);
  // The index of the first entry whose name begins with the name, or -1.
  int first_with_prefix(int id);
  int position(int id);
  bool stands(const Run& run) const;
  void set_entry(std::size_t index, int id);
  void append(int id);
  // Appends the ids of runs from first on to the entries, unwritten.
  void add_pending(std::size_t first, std::size_t count);
  // Writes the entries not yet written, for a read of any entry.
  void write_pending();
  void hold(int id, std::size_t index);
  void forget(int id, std::size_t index);
  void restart_positions();
  void clear_generations();
  void share(int id);
  void build_items(int run);
  void spread(Run& run);
  // Takes in the names marked since the last call.
  void settle() {
    if (names_.has_newly_extended(extended_cursor_)) {
      take_newly_extended();
    }
  }
  void take_newly_extended();

  // Entries appended but not yet written into entries_: ids of runs_ids_
  // from first on, or with count 0 the name id first alone.
  struct Pending {
    std::size_t first;
    std::size_t count;
  };

  SymbolNames& names_;
  BriefLock* intern_lock_;
  // The name id of each entry, up to the pending ones, which follow it. An
  // entry of a piece is read only by a search along the entries or when a
  // definition takes it over, so a piece goes in unwritten, and a source that
  // reads none writes none of them.
  std::vector<int> entries_;
  std::vector<Pending> pending_;
  std::size_t size_ = 0;      // of the entries, written and pending
  BlockVector<Name> states_;  // by id
  BlockVector<int> name_ids_; // by id: the name's id in the names
  // The table's id of each name by its id in the names, -1 before the table
  // met it, in small pages made when a name on them is met: the names of
  // other threads' sources, added in a few at a time, fill pages that a
  // thread never makes.
  static constexpr unsigned page_bits = 6;
  std::vector<std::unique_ptr<int[]>> local_pages_;
  std::vector<int> run_ids_; // the ids of every run, run after run
  std::vector<Run> runs_;
  std::vector<Item> items_;         // of every run, run after run, with room where a run grew
  std::vector<Item> built_;         // the items of the run being built
  std::vector<int> taken_;          // newly extended names being shared
  std::size_t extended_cursor_ = 0; // into the names' log of marked names
  Generation generation_ = 1;
  std::uint64_t version_ = 0;
  std::size_t empty_entries_ = 0;
  std::size_t kept_count_ = 0;
  bool kept_changed_ = false; // a loaded entry was given another name
};

enum class CEventKind : std::uint8_t {
  kDefine,
  kDefinitions, // a run of IndexedSymbols, made from kDefine events
  kUndefine,
  kIf, // "#if" and "#ifdef"
  kElif,
  kIfndef,
  kElse,
  kEndif,
  kSystemInclude,
  kQuotedInclude,
  kForgotten, // the events of a file that a replay forgot: read it again
};

// One thing a line does, in the order the scanner does them: a definition
// from the raw line first, then a conditional or an include of the line
// without comments. value is a symbol id for definitions and conditionals
// (-1 for "#else" and "#endif"), an id of the include name pool for includes.
// Read from a file, a symbol id is the symbol names'; in a replay's copy, it
// is the replay's symbol table's own (IndexedSymbols::meet).
struct CEvent {
  CEventKind kind;
  int line_number; // of an include, for its message; 0 for the others
  int value;
};
inline bool is_include_kind(CEventKind kind) {
  return kind == CEventKind::kSystemInclude || kind == CEventKind::kQuotedInclude;
}

// The names of a classic C scan: the symbol names and the include names.
// Shared by scan threads, they are added to under the lock alone.
struct ClassicNames {
  SymbolNames symbols;
  NamePool includes;
  // Marks the names as read by threads that do not hold the lock.
  void share() {
    shared = true;
    symbols.share();
    includes.share();
  }
  bool shared = false;
  BriefLock lock;
};

// The events of a whole file, the same whatever the symbols are, without the
// conditionals after the last include, in two steps, so that the names of
// several files are added at once: the events of a file with each name the
// index of its text among the file's names, then the names' ids for the
// events of all the files. Names the names hold already are found without
// their lock; the new ones are added in one hold of it.
struct UnnamedEvents {
  std::vector<CEvent> events;
  std::string texts;                                      // the names, one after the other
  std::vector<std::pair<std::size_t, std::size_t>> spans; // each name's place in texts
};
void collect_unnamed_c_events(std::string_view bytes, UnnamedEvents& collected);
void name_c_events(const std::vector<UnnamedEvents*>& files, ClassicNames& names);

// The events of a header as the first scan thread to read it found them, by
// the file's identity.
struct SharedEvents {
  FileId id;
  std::vector<CEvent> events;
};

// What the scan threads of the classic rules share: the names, and each
// header's events, read once by whichever thread reached the header first.
// Nothing that is shared depends on the symbols of a moment, so a thread
// replays a header read by another as it replays one it read itself.
class ClassicShare : public ThreadShare {
 public:
  ClassicShare() { names.share(); }
  ClassicNames names;
  // The events kept for the path, or nullptr; they stay where they are.
  const SharedEvents* find(const std::string& path);
  // Keeps the events for the path, unless some are kept.
  void keep(const std::string& path, FileId id, const std::vector<CEvent>& events);
  // What the lookup finds for the include name (its id), looked up by the
  // first thread that asks: a lookup reads only the file system, which stays
  // as it is while the sources are scanned.
  std::optional<std::string>
  find_include(ScanContext& context, bool system, int name_id, std::string_view name,
               std::optional<std::string> (*lookup)(ScanContext&, std::string_view));

 private:
  // In shards with a lock each, so that threads seldom wait for one another.
  static constexpr std::size_t shard_count = 64;
  struct alignas(64) LookupShard {
    std::mutex lock;
    std::unordered_map<std::uint64_t, std::optional<std::string>> found; // by name id and form
  };
  ShardedPathMap<SharedEvents> files_;
  std::array<LookupShard, shard_count> lookup_shards_;
};

// strip_comments for one line, giving the same text and comment state.
void strip_comments_fast(std::string& output, std::string_view input, bool& in_comment);

} // namespace vesk
