// The C scanner of the compiler rules. Nothing the scan depends on changes
// while the sources are scanned, so each file (by identity) is read once into
// its events, and each lookup is made once. A reach of a file replays its
// events against the macros of the moment: a group that is off is passed over
// at once, definitions apply only where their group is on, and only the
// includes of groups that are on are followed. Every source starts with
// exactly the definitions given for the run. A file that a lookup reaches
// under a spelling other than the one that first reached it in the run (case,
// separators, "dir\..", a link) is the header of that first spelling: recorded,
// traced and searched beside under it.
//
// A quoted include searches the directories of its lookup chain (the file
// that holds it, then the files that led to it; in gcc's order the holder
// alone), then the lists, as scan/lookups.cc describes. The forced includes
// of CFLAGS come before a source's first line, as if it included them.
// __has_include makes the lookup of an include from the file being replayed
// and records nothing.
#include "macros/macros.h"
#include "scan/compiler_c/compiler_c.h"
#include "scan/include_walk.h"
#include "scan/lookups.h"
#include "scan/shared.h"
#include "text/text.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <unordered_map>

namespace vesk {

namespace {

// A given definition's key: the order it was given in is its seed, so that
// the same text given twice stands for two changes.
std::uint64_t given_key(std::string_view text, std::size_t order) {
  return mix_key(hash_text(text, 0x6A09E667F3BCC908ULL ^ order));
}

// The macros as the engine sees them. A token's name id is trusted only when
// it names the token's text.
class TableScope : public MacroScope {
 public:
  TableScope(const PpMacroTable& table, PpNames& names) : table_(table), names_(names) {}

  const MacroDefinition* find(const PpToken& identifier) const override {
    int name_id = identifier.name_id;
    const NamePool& identifiers = names_.identifiers();
    if (name_id < 0 || static_cast<std::size_t>(name_id) >= identifiers.size() ||
        identifiers.name(name_id) != identifier.text) {
      name_id = names_.identifier(identifier.text);
    }
    const StoredDefine* define = table_.find(name_id);
    return define ? definition_of(*define, names_) : nullptr;
  }

  bool has_include(std::string_view name, bool system) const override {
    return include_probe && include_probe(name, system);
  }

  // Answers __has_include for the file being replayed.
  std::function<bool(std::string_view name, bool system)> include_probe;

 private:
  const PpMacroTable& table_;
  PpNames& names_;
};

// What a quiet replay is told by: the macro state's value and its place in
// the table's log, and the file's lookup chain.
struct MacroMark {
  std::uint64_t state = 0;
  PpMacroTable::Mark table;
  int chain = -1;
};

// A frame's place is its lookup chain.
class CompilerCScanner : public CSourceScanner,
                         private IncludeWalk<CompilerCScanner, int, MacroMark> {
 public:
  // With beside_holder_only, a quoted include is looked for beside the file
  // that holds it and not beside the files that included that one (gcc's
  // order).
  CompilerCScanner(ScanContext& context, bool beside_holder_only)
      : IncludeWalk(context), beside_holder_only_(beside_holder_only),
        share_(dynamic_cast<CompilerShare*>(context.thread_share)),
        own_names_(share_ != nullptr ? nullptr : std::make_unique<PpNames>()),
        own_storage_(share_ != nullptr ? nullptr : std::make_unique<PpStorage>()),
        names_(share_ != nullptr ? share_->names : *own_names_),
        storage_(share_ != nullptr ? share_->new_storage() : *own_storage_) {
    load_given();
    scope_.include_probe = [this](std::string_view name, bool system) {
      return probe_include(name, system);
    };
  }

  void scan_source(int source_index, const std::string& path) override {
    macros_.reset();
    for (const StoredDefine* define : given_) {
      macros_.define(define);
    }
    forced_next_ = 0;
    int target = source_target(path);
    reading_source_ = targets_[static_cast<std::size_t>(target)].header_id == source_only;
    source_file_ = -1;
    walk_source(source_index, target, -1);
    reading_source_ = false;
    if (source_file_ >= 0) {
      forget_source();
    }
  }

  void finish() override {}

 private:
  friend IncludeWalk;
  // A scanned source's file index, which nothing holds then, is given again.
  static constexpr bool reuses_file_places = true;

  // The directories that a quoted include of a file searches first: its own,
  // then those of the files that led to it (in gcc's order, its own alone).
  struct ChainNode {
    int parent;
    int directory;
    std::vector<std::pair<int, int>> children; // by directory
  };
  // A file as this scanner replays it: its events, where its runs and its
  // includes stand in this scanner's tables, and what a reach of the file
  // reads before it enters the file.
  struct FileFacts {
    const PpFile* file;
    const PpEvent* events;     // the file's, read at every step without the file
    std::size_t first_include; // the place of its first quoted include in included_
    int first_run;             // the macro table's id of its first run
    int once_source;           // the source in which #pragma once closed it
    int guard;                 // its include guard's name id, or -1; its place in the macro table
    // The macro table's retractions when the guard was last found defined:
    // while they stay so, it is defined still.
    std::uint64_t guard_held;
  };
  static constexpr std::uint64_t no_retractions = 0; // below any count of the table

  // The last lookup of a quoted include event, and the chain it was made in.
  struct CachedInclude {
    int chain = -1;
    int target = not_found;
  };
  // The definitions in force after every -D and -U given, in order: a -U
  // forgets its name as defined before it.
  void load_given() {
    std::size_t order = 0;
    for (const GivenSymbol& given : context_.symbols.given_definitions) {
      const std::string& text = given.text;
      if (given.undefine) {
        int name_id = names_.identifier(text);
        std::erase_if(given_,
                      [&](const StoredDefine* define) { return define->name_id == name_id; });
        continue;
      }
      std::optional<ParsedDefine> parsed = parse_command_define(text);
      if (!parsed) {
        continue;
      }
      StoredDefine& define = storage_.defines.emplace_back();
      define.name_id = names_.identifier(parsed->name);
      macros_.make_shared(define.name_id);
      define.text = storage_.texts.keep(text);
      define.key = given_key(text, order++);
      name_identifiers(parsed->definition.replacement, names_);
      settle_definition(define, std::move(parsed->definition));
      given_.push_back(&define);
    }
  }

  // A source read for its own target goes to the sources' storage.
  std::pair<std::size_t, std::size_t> read_events(std::string_view bytes) {
    bool source = reading_source_ && context_.include_depth == 0;
    last_read_ = &read_pp_events(bytes, names_, source ? *sources_ : storage_);
    if (source) {
      source_file_ = next_file_place();
    }
    return take_file(*last_read_);
  }

  // After the walk of a source read into the sources' storage: unless
  // another target reached its file, nothing reaches the file again (a
  // later reach reads it again), so its runs leave the macro table, its
  // reduction is freed, and the storage serves the next source. Else the
  // storage is kept as it is, and the next source has a new one.
  void forget_source() {
    FileFacts& facts = files_read_[static_cast<std::size_t>(source_file_)];
    if (!files_[static_cast<std::size_t>(source_file_)].source_only) {
      kept_sources_.push_back(std::move(sources_));
      sources_ = std::make_unique<PpStorage>(source_block_size);
      return;
    }
    const PpFile& file = *facts.file;
    for (std::size_t run = 0; run < file.runs.size(); ++run) {
      macros_.forget_run(facts.first_run + static_cast<int>(run), file.runs[run].count);
    }
    if (facts.first_run >= 0 &&
        macros_.run_count() == facts.first_run + static_cast<int>(file.runs.size())) {
      macros_.drop_runs_from(facts.first_run);
    }
    if (facts.first_include + file.quoted_includes == included_.size()) {
      included_.resize(facts.first_include);
    }
    facts = FileFacts{nullptr, nullptr, 0, -1, -1, -1, no_retractions};
    last_read_ = nullptr;
    sources_->forget_files();
  }

  // With scan threads: the reduction of a header that another thread read,
  // and the sharing of that of one that this thread has just read.
  const CompilerShare::SharedFile* shared_events(const std::string& path) {
    return share_ != nullptr ? share_->find(path) : nullptr;
  }
  void share_events(const std::string& path, const FileId& id) {
    if (share_ != nullptr) {
      share_->keep(path, id, *last_read_);
    }
  }
  std::pair<std::size_t, std::size_t> take_events(const CompilerShare::SharedFile& shared) {
    return take_file(*shared.file);
  }

  // Makes a file's names and runs known to the macro table; the file's
  // events from first to end.
  std::pair<std::size_t, std::size_t> take_file(const PpFile& file) {
    for (const PpEvent& event : file.events) {
      if (event.kind == PpEventKind::kUndef) {
        macros_.make_shared(event.value);
      }
    }
    int first_run = -1;
    for (const DefineRun& run : file.runs) {
      int run_id = macros_.add_run(file.run_defines.data() + run.first, run.count);
      if (first_run < 0) {
        first_run = run_id;
      }
    }
    std::size_t first_include = included_.size();
    included_.resize(first_include + file.quoted_includes, CachedInclude{});
    int guard = guard_of(file);
    if (guard >= 0) {
      macros_.place_for(guard); // for defined_at
    }
    FileFacts facts{&file, file.events.data(), first_include, first_run, -1, guard, no_retractions};
    auto place = static_cast<std::size_t>(next_file_place());
    if (place == files_read_.size()) {
      files_read_.push_back(facts);
    } else {
      files_read_[place] = facts;
    }
    return {0, file.events.size()};
  }

  int chain_node(int parent, int directory) {
    if (parent >= 0 && chain_nodes_[static_cast<std::size_t>(parent)].directory == directory) {
      return parent;
    }
    std::vector<std::pair<int, int>>& children =
        parent >= 0 ? chain_nodes_[static_cast<std::size_t>(parent)].children : root_children_;
    for (const auto& [child_directory, child] : children) {
      if (child_directory == directory) {
        return child;
      }
    }
    int node = static_cast<int>(chain_nodes_.size());
    chain_nodes_.push_back(ChainNode{parent, directory, {}});
    // The push may have moved the parent's list.
    (parent >= 0 ? chain_nodes_[static_cast<std::size_t>(parent)].children : root_children_)
        .emplace_back(directory, node);
    return node;
  }

  // The name whose definition makes the file's events change nothing: a
  // file that holds one #ifndef with neither #elif nor #else and nothing
  // after its #endif (its include guard); -1 when there is none.
  static int guard_of(const PpFile& file) {
    if (file.events.empty()) {
      return -1;
    }
    const PpEvent& opening = file.events.front();
    if (opening.kind != PpEventKind::kIfndef || opening.value < 0 || opening.next != opening.end ||
        opening.end + 1 < file.events.size()) {
      return -1;
    }
    return opening.value;
  }

  // A file that #pragma once closed for this source opens nothing, nor does
  // one whose include guard is defined: its replay would pass over every
  // event.
  bool passes_over(int file) {
    FileFacts& facts = files_read_[static_cast<std::size_t>(file)];
    if (facts.once_source == source_index_) {
      return true;
    }
    if (facts.guard < 0) {
      return false;
    }
    return guard_defined(facts) || facts.guard == has_include_name_;
  }
  // Whether the file's guard, which it has, is defined, remembered once found
  // so until anything is taken away: then there is no need to look again.
  bool guard_defined(FileFacts& facts) {
    if (facts.guard_held == macros_.retractions()) {
      return true;
    }
    if (macros_.defined_at(static_cast<std::size_t>(facts.guard))) {
      facts.guard_held = macros_.retractions();
      return true;
    }
    return false;
  }
  int place_for(Target& target, int parent_chain) {
    if (target.directory < 0) {
      target.directory = directories_.intern(directory_of(*target.path));
    }
    return chain_node(beside_holder_only_ ? -1 : parent_chain, target.directory);
  }
  MacroMark mark(int chain) const { return MacroMark{macros_.state(), macros_.mark(), chain}; }
  // The state's value tells most others apart at once; the log decides.
  bool unchanged_since(const MacroMark& mark, int chain) {
    return macros_.state() == mark.state && chain == mark.chain &&
           macros_.unchanged_since(mark.table);
  }
  void entered(Frame& /*frame*/) {}
  // A file's guard is mostly defined by its replay, and its entry was read
  // just before: found so now, the next reach need not read it again.
  void left(const Frame& frame) {
    FileFacts& facts = files_read_[static_cast<std::size_t>(frame.file)];
    if (facts.guard >= 0) {
      guard_defined(facts);
    }
  }

  // Replays the frame's events up to its next include, which it follows, or
  // up to its end (false).
  bool step(Frame& frame) {
    if (frames_.size() == 1 && forced_next_ < context_.dirs.forced_includes.size()) {
      follow_forced(forced_next_++);
      return true;
    }
    // What the loop reads stands in locals: the table's stores would make
    // the compiler read the frame and the facts again at every event.
    FileFacts& facts = files_read_[static_cast<std::size_t>(frame.file)];
    const PpEvent* events = facts.events;
    const int first_run = facts.first_run;
    const std::size_t end = frame.end;
    std::size_t next = frame.next;
    while (next < end) {
      const PpEvent& event = events[next];
      switch (event.kind) {
      case PpEventKind::kDefines:
        macros_.apply_run(first_run + event.value);
        ++next;
        break;
      case PpEventKind::kUndef:
        macros_.undefine(event.value);
        ++next;
        break;
      case PpEventKind::kIfdef:
      case PpEventKind::kIfndef:
        // Most conditionals are these: their test needs no more than the name.
        if (name_condition(event)) {
          ++next;
        } else {
          next = take_chain(frame, events, event.next);
        }
        break;
      case PpEventKind::kIf:
        if (condition(frame, event, next)) {
          ++next;
        } else {
          next = take_chain(frame, events, event.next);
        }
        break;
      case PpEventKind::kElif:
      case PpEventKind::kElse:
        // The branch before it was on: the rest of the chain is off.
        next = std::min<std::size_t>(event.end + 1, end);
        break;
      case PpEventKind::kEndif:
        ++next;
        break;
      case PpEventKind::kPragmaOnce:
        ++next;
        if (facts.once_source != source_index_) {
          facts.once_source = source_index_;
          macros_.close_file(
              mix_key(static_cast<std::uint64_t>(frame.file) + 0x9E3779B97F4A7C15ULL));
        }
        break;
      case PpEventKind::kQuotedInclude:
      case PpEventKind::kSystemInclude:
      case PpEventKind::kComputedInclude:
        // Entering the file may move the frames and the facts: neither is
        // read again.
        frame.next = next + 1;
        follow(frames_.size() - 1, event, next);
        return true;
      }
    }
    frame.next = next;
    return false;
  }

  // The index after the first branch of a chain that is on, from the branch
  // at index on; the chain's end when none is.
  std::uint32_t take_chain(const Frame& frame, const PpEvent* events, std::uint32_t index) {
    while (index < frame.end) {
      const PpEvent& event = events[index];
      if (event.kind != PpEventKind::kElif || condition(frame, event, index)) {
        return index + 1;
      }
      index = event.next;
    }
    return frame.end;
  }

  // The test of an #ifdef or an #ifndef.
  bool name_condition(const PpEvent& event) const {
    if (event.value < 0) {
      return false;
    }
    bool defined = macros_.defined(event.value) || event.value == has_include_name_;
    return defined == (event.kind == PpEventKind::kIfdef);
  }

  // The value of an #if or an #elif; false, after the message, when it
  // cannot be evaluated.
  bool condition(const Frame& frame, const PpEvent& event, std::size_t event_index) {
    const PpFile& file = *files_read_[static_cast<std::size_t>(frame.file)].file;
    const PpExpression& expression = file.expressions[static_cast<std::size_t>(event.value)];
    std::optional<bool> value =
        expression.constant ? expression.value : evaluate_pp_condition(expression.tokens, scope_);
    if (!value) {
      print_out(context_.files.host(), "vesk: \"%s\", line %d: can't evaluate #%s\n",
                targets_[static_cast<std::size_t>(frame.target)].path->c_str(),
                file.lines[event_index], event.kind == PpEventKind::kIf ? "if" : "elif");
      ++messages_;
      return false;
    }
    return *value;
  }

  // Looks up, records and enters the file of an include met in the frame at
  // frame_index.
  void follow(std::size_t frame_index, const PpEvent& event, std::size_t event_index) {
    const Frame& frame = frames_[frame_index];
    int from = frame.target;
    int chain = frame.place;
    const FileFacts& facts = files_read_[static_cast<std::size_t>(frame.file)];
    const PpFile& file = *facts.file;
    bool system = event.kind == PpEventKind::kSystemInclude;
    int name_id = event.value;
    if (event.kind == PpEventKind::kComputedInclude) {
      std::optional<std::pair<bool, int>> named = computed_name(from, file, event, event_index);
      if (!named) {
        return;
      }
      std::tie(system, name_id) = *named;
    }
    if (system && context_.options.no_system) {
      return;
    }
    int target;
    if (event.kind == PpEventKind::kQuotedInclude) {
      CachedInclude& cached = included_[facts.first_include + event.next];
      if (cached.chain != chain) {
        cached = CachedInclude{chain, find_quoted(chain, name_id)};
      }
      target = cached.target;
    } else {
      target = system ? find_system(name_id) : find_quoted(chain, name_id);
    }
    if (target == not_found) {
      print_missing(from, file.lines[event_index], names_.include_names().name(name_id), system);
      return;
    }
    record_and_enter(target, system ? HeaderList::kExternal : HeaderList::kLocal, chain);
  }

  // A forced include of CFLAGS, read as if the source's first line included
  // it: looked for in the project directory, where the compiler runs, then
  // in the CFLAGS directories and INCLUDE, never beside the source.
  void follow_forced(std::size_t index) {
    const std::string& name = context_.dirs.forced_includes[index];
    if (index >= forced_found_.size()) {
      forced_found_.resize(index + 1, not_looked_up);
    }
    if (forced_found_[index] == not_looked_up) {
      std::optional<std::string> found = find_compiler_forced_include(context_, name, exists_test_);
      forced_found_[index] = found ? target_for(*found) : not_found;
    }
    int target = forced_found_[index];
    const Frame& source = frames_.front();
    if (target == not_found) {
      print_missing(source.target, 1, name, false);
      return;
    }
    record_and_enter(target, HeaderList::kLocal, source.place);
  }

  // The form and include name of a computed include: its operand expanded
  // and read again as "name" or <name>. Nothing, after the message, when the
  // expansion is neither.
  std::optional<std::pair<bool, int>> computed_name(int from, const PpFile& file,
                                                    const PpEvent& event, std::size_t event_index) {
    const PpExpression& expression = file.expressions[static_cast<std::size_t>(event.value)];
    std::optional<std::vector<PpToken>> expanded =
        expand_pp_tokens(expression.tokens, scope_, false);
    const std::vector<PpToken>& tokens = expanded ? *expanded : expression.tokens;
    if (expanded && !tokens.empty()) {
      const PpToken& first = tokens.front();
      if (first.kind == PpTokenKind::kString && first.text.size() >= 2 && first.text[0] == '"' &&
          first.text.back() == '"') {
        std::string_view name(first.text);
        return std::pair{false, names_.include_name(name.substr(1, name.size() - 2))};
      }
      if (first.text == "<") {
        auto closing = std::find_if(tokens.begin() + 1, tokens.end(),
                                    [](const PpToken& token) { return token.text == ">"; });
        if (closing != tokens.end()) {
          std::string name = spell_pp_tokens(std::vector<PpToken>(tokens.begin() + 1, closing));
          return std::pair{true, names_.include_name(name)};
        }
      }
    }
    print_missing(from, file.lines[event_index], spell_pp_tokens(tokens), false);
    return std::nullopt;
  }

  // __has_include in the file being replayed: whether its include of the name
  // would find a file. Nothing is recorded for it.
  bool probe_include(std::string_view name, bool system) {
    int name_id = names_.include_name(name);
    int target = system ? find_system(name_id) : find_quoted(frames_.back().place, name_id);
    return target != not_found;
  }

  int find_system(int name_id) {
    return find_once(system_found_, names_.include_names(), name_id, find_system_header);
  }

  int find_quoted(int chain, int name_id) {
    if (const int* found = quoted_found_.find(chain, name_id)) {
      return *found;
    }
    int target = look_up_quoted(chain, names_.include_names().name(name_id));
    quoted_found_.add(chain, name_id, target);
    return target;
  }

  // The directories of the chain, each once, innermost first.
  int look_up_quoted(int chain, std::string_view name) {
    std::vector<int> tried;
    std::vector<std::string_view> beside;
    for (int node = chain; node >= 0; node = chain_nodes_[static_cast<std::size_t>(node)].parent) {
      int directory = chain_nodes_[static_cast<std::size_t>(node)].directory;
      if (std::find(tried.begin(), tried.end(), directory) == tried.end()) {
        tried.push_back(directory);
        beside.push_back(directories_.name(directory));
      }
    }
    std::optional<std::string> found =
        find_compiler_quoted_header(context_, beside, name, exists_test_);
    return found ? target_for(*found) : not_found;
  }

  bool exists(const std::string& candidate) {
    auto [found, inserted] = exists_.try_emplace(candidate, false);
    if (inserted) {
      found->second = header_exists(context_, candidate);
    }
    return found->second;
  }

  bool beside_holder_only_;
  CompilerShare* share_; // with scan threads
  std::unique_ptr<PpNames> own_names_;
  std::unique_ptr<PpStorage> own_storage_;
  PpNames& names_;
  PpStorage& storage_;
  // The sources read for their own targets, and those of them that another
  // target reached too.
  static constexpr std::size_t source_block_size = 8 * 1024;
  std::unique_ptr<PpStorage> sources_ = std::make_unique<PpStorage>(source_block_size);
  std::vector<std::unique_ptr<PpStorage>> kept_sources_;
  bool reading_source_ = false; // the source walked was read for its own target
  int source_file_ = -1;        // its file, once read into sources_
  const PpFile* last_read_ = nullptr;
  PpMacroTable macros_;
  TableScope scope_{macros_, names_};
  // __has_include, defined for #ifdef as for defined.
  int has_include_name_ = names_.identifier("__has_include");
  std::vector<const StoredDefine*> given_;
  std::vector<FileFacts> files_read_; // by file
  NamePool directories_;
  std::vector<ChainNode> chain_nodes_;
  std::vector<std::pair<int, int>> root_children_;
  std::vector<CachedInclude> included_; // by quoted include of each file
  std::vector<int> system_found_;       // by include name id: target, not_found or not looked up
  IdPairTable quoted_found_;            // by chain node and include name id: target or not_found
  std::vector<int> forced_found_;       // by forced include: target, not_found or not_looked_up
  std::size_t forced_next_ = 0;         // the next forced include of the source
  std::unordered_map<std::string, bool> exists_;
  HeaderTest exists_test_ = [this](const std::string& candidate) { return exists(candidate); };
};

} // namespace

std::unique_ptr<CSourceScanner> make_compiler_c_scanner(ScanContext& context) {
  return std::make_unique<CompilerCScanner>(context, false);
}

std::unique_ptr<CSourceScanner> make_gcc_c_scanner(ScanContext& context) {
  return std::make_unique<CompilerCScanner>(context, true);
}

PpStorage& CompilerShare::new_storage() {
  std::lock_guard<std::mutex> guard(storage_lock_);
  return storages_.emplace_back();
}

const CompilerShare::SharedFile* CompilerShare::find(const std::string& path) {
  return files_.find(path);
}

void CompilerShare::keep(const std::string& path, const FileId& id, const PpFile& file) {
  files_.keep(path, [&] { return SharedFile{id, &file}; });
}

std::unique_ptr<ThreadShare> make_compiler_thread_share() {
  return std::make_unique<CompilerShare>();
}

} // namespace vesk
