// The classic rules' symbol names, each marked when another begins with it,
// and the symbol table indexed by them. The table holds the same entries in
// the same order as PpSymbols and answers every search the same way; only the
// work differs.
#include "scan/classic_c/classic_c.h"

#include <algorithm>
#include <iterator>

namespace vesk {

SymbolNames::SymbolNames() {
  empty_id_ = pool_.intern("");
  extended_.push_back(1);
}

int SymbolNames::intern(std::string_view name) {
  std::size_t known = pool_.size();
  int id = pool_.intern(name);
  if (static_cast<std::size_t>(id) < known) {
    return id;
  }
  extended_.push_back(0);
  auto [place, inserted] = sorted_.emplace(pool_.name(id), id);
  // Only the name just before can be a newly extended one: any shorter
  // beginning of the new name that is a name already begins that one too.
  if (place != sorted_.begin()) {
    auto previous = std::prev(place);
    if (name.starts_with(previous->first)) {
      mark_extended(previous->second);
    }
  }
  auto next = std::next(place);
  if (next != sorted_.end() && next->first.starts_with(name)) {
    mark_extended(id);
  }
  return id;
}

void SymbolNames::mark_extended(int id) {
  char& extended = extended_[static_cast<std::size_t>(id)];
  if (extended == 0) {
    extended = 1;
    newly_extended_.push_back(id);
  }
}

void IndexedSymbols::load(const PpSymbols& symbols) {
  entries_.clear();
  for (const std::string& entry : symbols.names) {
    entries_.push_back(names_.intern(entry));
  }
  settle();
  for (int id : entries_) {
    share(id);
  }
  kept_count_ = symbols.kept_count;
  restart_positions();
}

void IndexedSymbols::store(PpSymbols& symbols) const {
  symbols.names.clear();
  for (int id : entries_) {
    symbols.names.emplace_back(names_.name(id));
  }
}

int IndexedSymbols::add_run(const std::vector<int>& ids) {
  settle();
  int run = static_cast<int>(runs_.size());
  runs_.push_back(Run{ids, {}});
  for (std::size_t index = 0; index < ids.size(); ++index) {
    std::size_t slot = static_cast<std::size_t>(ids[index]);
    if (ids[index] == names_.empty_id() || home_run_[slot] != no_run) {
      share(ids[index]);
    } else {
      home_run_[slot] = run;
      home_index_[slot] = static_cast<int>(index);
    }
  }
  build_items(run);
  return run;
}

void IndexedSymbols::add_undefinition(int id) {
  settle();
  share(id);
}

void IndexedSymbols::define_run(int run_id) {
  settle();
  Run& run = runs_[static_cast<std::size_t>(run_id)];
  // Standing, the pieces hold their names already; first since a release,
  // they are appended. Once an entry of the run changes (a definition of one
  // of its other names can take one over), the rest goes one by one.
  bool standing = stands(run);
  bool first_since_release = run.appended_generation != generation_;
  run.appended_generation = generation_;
  for (Item& item : run.items) {
    bool whole = item.piece && run.touched_generation != generation_;
    if (whole && standing) {
      continue;
    }
    auto begin = run.ids.begin() + item.begin;
    auto end = run.ids.begin() + item.end;
    if (whole && first_since_release) {
      item.generation = generation_;
      item.start = entries_.size();
      entries_.insert(entries_.end(), begin, end);
      ++version_;
      continue;
    }
    for (auto id = begin; id != end; ++id) {
      define(*id);
    }
  }
}

void IndexedSymbols::undefine(int id) {
  settle();
  int index = first_with_prefix(id);
  if (index >= 0) {
    set_entry(static_cast<std::size_t>(index), names_.empty_id());
  }
}

bool IndexedSymbols::defined(int id) {
  settle();
  if (id == names_.empty_id()) {
    return empty_entries_ > 0;
  }
  return position(id) >= 0;
}

void IndexedSymbols::release() {
  if (entries_.size() > kept_count_) {
    entries_.resize(kept_count_);
    ++version_;
    restart_positions();
  }
}

void IndexedSymbols::define(int id) {
  int index = first_with_prefix(id);
  if (index < 0) {
    append(id);
  } else {
    set_entry(static_cast<std::size_t>(index), id);
  }
}

// A new generation, with only the entries that are left held; no run stands.
void IndexedSymbols::restart_positions() {
  ++generation_;
  empty_entries_ = 0;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    hold(entries_[index], index);
  }
}

int IndexedSymbols::first_with_prefix(int id) {
  if (id == names_.empty_id()) {
    return entries_.empty() ? -1 : 0;
  }
  int held = position(id);
  if (held >= 0 || !names_.is_extended(id)) {
    return held;
  }
  std::string_view prefix = names_.name(id);
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    if (names_.name(entries_[index]).starts_with(prefix)) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

int IndexedSymbols::position(int id) {
  std::size_t slot = static_cast<std::size_t>(id);
  const Held& held = held_[slot];
  if (held.generation == generation_) {
    return held.index;
  }
  int home = home_run_[slot];
  if (home < 0) {
    return -1;
  }
  const Run& run = runs_[static_cast<std::size_t>(home)];
  const Item& item = run.items[static_cast<std::size_t>(home_item_[slot])];
  if (item.generation != generation_ || run.touched_generation == generation_) {
    return -1;
  }
  return static_cast<int>(item.start) + home_index_[slot] - item.begin;
}

// Appended in this generation, and no entry of it changed since.
bool IndexedSymbols::stands(const Run& run) const {
  return run.appended_generation == generation_ && run.touched_generation != generation_;
}

void IndexedSymbols::set_entry(std::size_t index, int id) {
  int old = entries_[index];
  if (old == id) {
    return;
  }
  int home = old == names_.empty_id() ? no_run : home_run_[static_cast<std::size_t>(old)];
  if (home >= 0) {
    spread(runs_[static_cast<std::size_t>(home)]);
  }
  forget(old, index);
  entries_[index] = id;
  hold(id, index);
  ++version_;
}

void IndexedSymbols::append(int id) {
  entries_.push_back(id);
  ++version_;
  hold(id, entries_.size() - 1);
}

// A name held twice keeps its first entry as its position.
void IndexedSymbols::hold(int id, std::size_t index) {
  if (id == names_.empty_id()) {
    ++empty_entries_;
  } else if (position(id) < 0) {
    held_[static_cast<std::size_t>(id)] = Held{static_cast<int>(index), generation_};
  }
}

void IndexedSymbols::forget(int id, std::size_t index) {
  if (id == names_.empty_id()) {
    --empty_entries_;
  } else if (position(id) == static_cast<int>(index)) {
    held_[static_cast<std::size_t>(id)].generation = 0;
  }
}

// The name is no longer any run's alone.
void IndexedSymbols::share(int id) {
  if (id == names_.empty_id()) {
    return;
  }
  std::size_t slot = static_cast<std::size_t>(id);
  int home = home_run_[slot];
  home_run_[slot] = shared;
  if (home >= 0) {
    spread(runs_[static_cast<std::size_t>(home)]);
    build_items(home);
  }
}

// Pieces of the names that the run alone defines, the other names one by one.
void IndexedSymbols::build_items(int run_id) {
  Run& run = runs_[static_cast<std::size_t>(run_id)];
  run.items.clear();
  for (std::size_t index = 0; index < run.ids.size(); ++index) {
    std::size_t slot = static_cast<std::size_t>(run.ids[index]);
    bool alone = home_run_[slot] == run_id && home_index_[slot] == static_cast<int>(index);
    if (!alone || run.items.empty() || !run.items.back().piece) {
      run.items.push_back(Item{static_cast<int>(index), static_cast<int>(index), alone});
    }
    ++run.items.back().end;
    if (alone) {
      home_item_[slot] = static_cast<int>(run.items.size()) - 1;
    }
  }
}

// The names of the pieces appended in this generation are held one by one
// from now until the next release.
void IndexedSymbols::spread(Run& run) {
  if (run.touched_generation == generation_) {
    return;
  }
  for (const Item& item : run.items) {
    if (!item.piece || item.generation != generation_) {
      continue;
    }
    for (int index = item.begin; index < item.end; ++index) {
      held_[static_cast<std::size_t>(run.ids[static_cast<std::size_t>(index)])] =
          Held{static_cast<int>(item.start) + index - item.begin, generation_};
    }
  }
  run.touched_generation = generation_;
}

// A name that another name now extends may be taken over or forgotten
// through a shorter name, so it is no run's alone any more.
void IndexedSymbols::take_new_names() {
  held_.resize(names_.size());
  home_run_.resize(names_.size(), no_run);
  home_index_.resize(names_.size(), 0);
  home_item_.resize(names_.size(), 0);
  for (int id : names_.take_newly_extended()) {
    share(id);
  }
}

} // namespace vesk
