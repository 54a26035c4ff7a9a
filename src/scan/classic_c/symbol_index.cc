// The classic rules' symbol names, each marked when another begins with it,
// and the symbol table indexed by them. The table holds the same entries in
// the same order as PpSymbols and answers every search the same way; only the
// work differs.
#include "scan/classic_c/classic_c.h"

#include <algorithm>

namespace vesk {

namespace {

// A name as a bit string: nine bits a byte, a 1 that says the byte is there,
// then its eight bits from the highest, and nothing but 0 past the end. The
// order of these strings is the byte order of the names, a name before every
// longer name it begins.
unsigned bit_of(std::string_view name, std::uint32_t bit) {
  std::size_t byte = bit / 9;
  if (byte >= name.size()) {
    return 0;
  }
  unsigned shift = bit % 9;
  return shift == 0 ? 1 : (static_cast<unsigned char>(name[byte]) >> (8 - shift)) & 1;
}

// The first bit in which two different names differ.
std::uint32_t first_difference(std::string_view a, std::string_view b) {
  std::size_t byte = 0;
  while (byte < a.size() && byte < b.size() && a[byte] == b[byte]) {
    ++byte;
  }
  auto symbol = [byte](std::string_view name) {
    return byte < name.size() ? 0x100U | static_cast<unsigned char>(name[byte]) : 0U;
  };
  unsigned differ = symbol(a) ^ symbol(b);
  std::uint32_t shift = 0;
  while ((differ & (0x100U >> shift)) == 0) {
    ++shift;
  }
  return static_cast<std::uint32_t>(byte * 9) + shift;
}

} // namespace

SymbolNames::SymbolNames() {
  empty_id_ = pool_.intern("");
  extended_.add().store(1, std::memory_order_relaxed);
  extended_.publish();
}

int SymbolNames::intern(std::string_view name) {
  std::size_t known = pool_.size();
  int id = pool_.add(name);
  if (static_cast<std::size_t>(id) < known) {
    return id;
  }
  extended_.add();
  extended_.publish();
  int closest = insert(id);
  if (closest >= 0) {
    // The closest name shares the longest beginning with the new one. A name
    // that the new one begins with is that name, or is begun by it and marked
    // already; a name that begins with the new one makes the closest do so.
    std::string_view found = pool_.name(closest);
    if (name.starts_with(found)) {
      mark_extended(closest);
    } else if (found.starts_with(name)) {
      mark_extended(id);
    }
  }
  // Found by other threads only now, with every mark that it sets in place.
  pool_.reveal();
  return id;
}

int SymbolNames::insert(int id) {
  std::string_view name = pool_.name(id);
  if (!has_root_) {
    root_ = ~id;
    has_root_ = true;
    return -1;
  }
  // The walk down, kept: the new node goes on it, below every node of an
  // earlier bit.
  path_.clear();
  Ref ref = root_;
  while (ref >= 0) {
    const Node& node = nodes_[static_cast<std::size_t>(ref)];
    unsigned turn = bit_of(name, node.bit);
    path_.push_back(Step{ref, turn});
    ref = node.child[turn];
  }
  int closest = ~ref;
  std::uint32_t bit = first_difference(name, pool_.name(closest));
  unsigned side = bit_of(name, bit);
  std::size_t depth = 0;
  while (depth < path_.size() && nodes_[static_cast<std::size_t>(path_[depth].node)].bit < bit) {
    ++depth;
  }
  ref = depth < path_.size() ? path_[depth].node : ~closest;
  int parent = depth > 0 ? path_[depth - 1].node : -1;
  unsigned parent_side = depth > 0 ? path_[depth - 1].turn : 0;
  Node added{bit, {0, 0}};
  added.child[side] = ~id;
  added.child[1 - side] = ref;
  Ref added_ref = static_cast<Ref>(nodes_.size());
  nodes_.push_back(added);
  if (parent < 0) {
    root_ = added_ref;
  } else {
    nodes_[static_cast<std::size_t>(parent)].child[parent_side] = added_ref;
  }
  return closest;
}

void SymbolNames::mark_extended(int id) {
  std::atomic<std::uint8_t>& extended = extended_[static_cast<std::size_t>(id)];
  if (extended.load(std::memory_order_relaxed) == 0) {
    extended.store(1, std::memory_order_relaxed);
    newly_extended_.push_back(id);
  }
}

IndexedSymbols::IndexedSymbols(SymbolNames& names, BriefLock* intern_lock)
    : names_(names), intern_lock_(intern_lock) {
  meet(names_.empty_id());
}

// A name met after it was marked is taken as marked; one marked later is
// taken in by settle(), from the log of marked names.
int IndexedSymbols::meet(int pool_id) {
  int& id = *local_slot(pool_id, true);
  if (id < 0) {
    id = static_cast<int>(states_.size());
    name_ids_.push_back(pool_id);
    Name& met = states_.emplace_back();
    if (names_.is_extended(pool_id)) {
      met.home = shared;
    }
  }
  return id;
}

int* IndexedSymbols::local_slot(int pool_id, bool make) {
  constexpr std::size_t page_size = std::size_t{1} << page_bits;
  std::size_t index = static_cast<std::size_t>(pool_id);
  std::size_t page = index >> page_bits;
  if (page >= local_pages_.size()) {
    if (!make) {
      return nullptr;
    }
    // The names hold every id that a thread was given.
    local_pages_.resize(std::max(names_.size(), index + 1) / page_size + 1);
  }
  std::unique_ptr<int[]>& slots = local_pages_[page];
  if (!slots) {
    if (!make) {
      return nullptr;
    }
    slots = std::make_unique<int[]>(page_size);
    std::fill_n(slots.get(), page_size, -1);
  }
  return &slots[index & (page_size - 1)];
}

void IndexedSymbols::load(const PpSymbols& symbols) {
  entries_.clear();
  {
    std::unique_lock<BriefLock> guard;
    if (intern_lock_ != nullptr) {
      guard = std::unique_lock<BriefLock>(*intern_lock_);
    }
    for (const std::string& entry : symbols.names) {
      entries_.push_back(names_.intern(entry));
    }
  }
  for (int& id : entries_) {
    id = meet(id);
  }
  settle();
  for (int id : entries_) {
    share(id);
  }
  size_ = entries_.size();
  pending_.clear();
  kept_count_ = symbols.kept_count;
  restart_positions();
}

void IndexedSymbols::store(PpSymbols& symbols) {
  write_pending();
  symbols.names.clear();
  for (int id : entries_) {
    symbols.names.emplace_back(name(id));
  }
}

int IndexedSymbols::add_run(const int* ids, std::size_t count) {
  settle();
  int run = static_cast<int>(runs_.size());
  runs_.push_back(
      Run{static_cast<std::uint32_t>(run_ids_.size()), static_cast<std::uint32_t>(count)});
  run_ids_.insert(run_ids_.end(), ids, ids + count);
  for (std::size_t index = 0; index < count; ++index) {
    Name& name = state(ids[index]);
    if (ids[index] == empty_id || name.home != no_run) {
      share(ids[index]);
    } else {
      name.home = claimed;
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
  // of its other names can take one over), the rest goes one by one. No
  // definition moves the items.
  bool standing = stands(run);
  bool first_since_release = run.appended_generation != generation_;
  run.appended_generation = generation_;
  const int* ids = ids_of(run);
  Item* item = items_.data() + run.item_first;
  for (Item* end = item + run.item_count; item != end; ++item) {
    if (item->piece && run.touched_generation != generation_) {
      if (standing) {
        continue;
      }
      if (first_since_release) {
        item->generation = generation_;
        item->start = static_cast<int>(size_);
        add_pending(run.first + static_cast<std::size_t>(item->begin),
                    static_cast<std::size_t>(item->end - item->begin));
        ++version_;
        continue;
      }
    }
    for (int index = item->begin; index < item->end; ++index) {
      define(ids[index]);
    }
  }
}

void IndexedSymbols::undefine(int id) {
  settle();
  int index = first_with_prefix(id);
  if (index >= 0) {
    set_entry(static_cast<std::size_t>(index), empty_id);
  }
}

bool IndexedSymbols::defined(int id) {
  settle();
  if (id == empty_id) {
    return empty_entries_ > 0;
  }
  return position(id) >= 0;
}

void IndexedSymbols::release() {
  if (size_ > kept_count_) {
    // The kept entries are written: only loaded entries are kept.
    entries_.resize(kept_count_);
    pending_.clear();
    size_ = kept_count_;
    ++version_;
    restart_positions();
  }
}

bool IndexedSymbols::forget_since(const Extent& from, const Extent& to) {
  if (size_ != kept_count_ || states_.size() != to.names || runs_.size() != to.runs ||
      run_ids_.size() != to.run_ids) {
    return false;
  }
  if (kept_changed_ && std::any_of(entries_.begin(), entries_.end(), [&](int id) {
        return static_cast<std::size_t>(id) >= from.names;
      })) {
    return false;
  }
  // An earlier run's items moved past the extent when they outgrew their
  // room. A slot of room alone holds no name.
  for (std::size_t slot = from.items; slot < items_.size(); ++slot) {
    const Item& item = items_[slot];
    if (item.end > item.begin && static_cast<std::size_t>(item.run) < from.runs) {
      return false;
    }
  }
  // Such a name's home is an item of those runs: a name that another run
  // had defined, or that was forgotten, is shared already.
  for (std::size_t index = from.run_ids; index < run_ids_.size(); ++index) {
    int id = run_ids_[index];
    if (static_cast<std::size_t>(id) < from.names && state(id).home >= 0) {
      state(id).home = shared;
    }
  }
  for (std::size_t id = from.names; id < states_.size(); ++id) {
    auto pool_id = static_cast<std::size_t>(name_ids_[id]);
    local_pages_[pool_id >> page_bits][pool_id & ((std::size_t{1} << page_bits) - 1)] = -1;
  }
  states_.shrink(from.names);
  name_ids_.shrink(from.names);
  runs_.resize(from.runs);
  run_ids_.resize(from.run_ids);
  items_.resize(from.items);
  return true;
}

void IndexedSymbols::define(int id) {
  // The entry that holds the name holds it still: nothing to read or write.
  if (id != empty_id && position(id) >= 0) {
    return;
  }
  int index = first_with_prefix(id);
  if (index < 0) {
    append(id);
  } else {
    set_entry(static_cast<std::size_t>(index), id);
  }
}

// A new generation, with only the entries that are left held; no run stands.
void IndexedSymbols::restart_positions() {
  if (generation_ == last_generation) {
    clear_generations();
  }
  ++generation_;
  empty_entries_ = 0;
  for (std::size_t index = 0; index < size_; ++index) {
    hold(entries_[index], index);
  }
}

// Every mark as set in no generation, before the count starts again.
void IndexedSymbols::clear_generations() {
  for (std::size_t id = 0; id < states_.size(); ++id) {
    states_[id].held_generation = 0;
  }
  for (Item& item : items_) {
    item.generation = 0;
    item.touched_generation = 0;
  }
  for (Run& run : runs_) {
    run.appended_generation = 0;
    run.touched_generation = 0;
  }
  generation_ = 0;
}

int IndexedSymbols::first_with_prefix(int id) {
  if (id == empty_id) {
    return size_ == 0 ? -1 : 0;
  }
  int held = position(id);
  if (held >= 0 || !names_.is_extended(name_id(id))) {
    return held;
  }
  std::string_view prefix = name(id);
  write_pending();
  for (std::size_t index = 0; index < size_; ++index) {
    if (name(entries_[index]).starts_with(prefix)) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

int IndexedSymbols::position(int id) {
  const Name& name = state(id);
  if (name.held_generation == generation_) {
    return name.held_index;
  }
  if (name.home < 0) {
    return -1;
  }
  const Item& item = items_[static_cast<std::size_t>(name.home)];
  if (item.generation != generation_ || item.touched_generation == generation_) {
    return -1;
  }
  return item.start + name.home_offset;
}

// Appended in this generation, and no entry of it changed since.
bool IndexedSymbols::stands(const Run& run) const {
  return run.appended_generation == generation_ && run.touched_generation != generation_;
}

void IndexedSymbols::set_entry(std::size_t index, int id) {
  if (index >= entries_.size()) {
    write_pending();
  }
  int old = entries_[index];
  if (old == id) {
    return;
  }
  kept_changed_ = kept_changed_ || index < kept_count_;
  int home = old == empty_id ? no_run : home_run(state(old));
  if (home >= 0) {
    spread(runs_[static_cast<std::size_t>(home)]);
  }
  forget(old, index);
  entries_[index] = id;
  hold(id, index);
  ++version_;
}

void IndexedSymbols::append(int id) {
  if (pending_.empty()) {
    entries_.push_back(id);
  } else {
    pending_.push_back(Pending{static_cast<std::size_t>(id), 0});
  }
  ++version_;
  hold(id, size_++);
}

void IndexedSymbols::add_pending(std::size_t first, std::size_t count) {
  pending_.push_back(Pending{first, count});
  size_ += count;
}

void IndexedSymbols::write_pending() {
  for (const Pending& pending : pending_) {
    if (pending.count == 0) {
      entries_.push_back(static_cast<int>(pending.first));
    } else {
      auto ids = run_ids_.begin() + static_cast<std::ptrdiff_t>(pending.first);
      entries_.insert(entries_.end(), ids, ids + static_cast<std::ptrdiff_t>(pending.count));
    }
  }
  pending_.clear();
}

// A name held twice keeps its first entry as its position.
void IndexedSymbols::hold(int id, std::size_t index) {
  if (id == empty_id) {
    ++empty_entries_;
  } else if (position(id) < 0) {
    Name& name = state(id);
    name.held_index = static_cast<int>(index);
    name.held_generation = generation_;
  }
}

void IndexedSymbols::forget(int id, std::size_t index) {
  if (id == empty_id) {
    --empty_entries_;
  } else if (position(id) == static_cast<int>(index)) {
    state(id).held_generation = 0;
  }
}

// The name is no longer any run's alone.
void IndexedSymbols::share(int id) {
  if (id == empty_id) {
    return;
  }
  Name& name = state(id);
  int home = home_run(name);
  name.home = shared;
  if (home >= 0) {
    spread(runs_[static_cast<std::size_t>(home)]);
    build_items(home);
  }
}

// Pieces of the names that the run alone defines, the other names one by one.
// The items stay where they are unless they outgrow their room, and then move
// to the end with room for as many again.
void IndexedSymbols::build_items(int run_id) {
  Run& run = runs_[static_cast<std::size_t>(run_id)];
  const int* ids = ids_of(run);
  built_.clear();
  for (std::size_t index = 0; index < run.count; ++index) {
    // A name twice in a run is shared: the run's own are each in it once.
    bool alone = home_run(state(ids[index])) == run_id;
    if (!alone || built_.empty() || !built_.back().piece ||
        built_.back().end - built_.back().begin == piece_room) {
      Item item;
      item.begin = static_cast<int>(index);
      item.end = static_cast<int>(index);
      item.run = run_id;
      item.piece = alone;
      built_.push_back(item);
    }
    ++built_.back().end;
  }
  auto built = static_cast<std::uint32_t>(built_.size());
  if (built > run.item_room) {
    run.item_first = static_cast<std::uint32_t>(items_.size());
    run.item_room = run.item_room == 0 ? built : 2 * built;
    items_.resize(items_.size() + run.item_room);
  }
  std::copy(built_.begin(), built_.end(),
            items_.begin() + static_cast<std::ptrdiff_t>(run.item_first));
  run.item_count = built;
  for (std::size_t slot = run.item_first; slot < run.item_first + run.item_count; ++slot) {
    const Item& item = items_[slot];
    for (int index = item.begin; item.piece && index < item.end; ++index) {
      Name& name = state(ids[index]);
      name.home = static_cast<int>(slot);
      name.home_offset = static_cast<std::uint16_t>(index - item.begin);
    }
  }
}

// The names of the pieces appended in this generation are held one by one
// from now until the next release.
void IndexedSymbols::spread(Run& run) {
  if (run.touched_generation == generation_) {
    return;
  }
  const int* ids = ids_of(run);
  for (std::size_t slot = run.item_first; slot < run.item_first + run.item_count; ++slot) {
    Item& item = items_[slot];
    item.touched_generation = generation_;
    if (!item.piece || item.generation != generation_) {
      continue;
    }
    for (int index = item.begin; index < item.end; ++index) {
      Name& name = state(ids[index]);
      name.held_index = item.start + index - item.begin;
      name.held_generation = generation_;
    }
  }
  run.touched_generation = generation_;
}

// A name that another name now extends may be taken over or forgotten
// through a shorter name, so it is no run's alone any more.
// A name not met yet is taken as marked when it is met.
void IndexedSymbols::take_newly_extended() {
  names_.take_newly_extended(extended_cursor_, taken_);
  for (int pool_id : taken_) {
    const int* id = local_slot(pool_id, false);
    if (id != nullptr && *id >= 0) {
      share(*id);
    }
  }
}

} // namespace vesk
