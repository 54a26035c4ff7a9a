// The macro table of the compiler rules: see compiler_c.h.
#include "scan/compiler_c/compiler_c.h"

#include <algorithm>

namespace vesk {

// Makes a definition current for its name, moving the name into shared_ first if needed. A
// redefinition with equal key and text returns early, so the earlier pointer stays and neither
// state_ nor the log moves.
void PpMacroTable::define(const StoredDefine* define) {
  std::uint32_t index = shared_index(define->name_id);
  Shared& entry = shared_[index];
  // An entry stamped with another generation counts as undefined, whatever pointer it still holds.
  const StoredDefine* old = entry.generation == generation_ ? entry.define : nullptr;
  if (old == define || (old && old->key == define->key && old->text == define->text)) {
    return;
  }
  if (old) {
    // XOR undoes itself: folding the old key in a second time removes it, leaving the new key to
    // be added.
    state_ ^= old->key;
  }
  state_ ^= define->key;
  changes_.push_back(Change{index, old});
  entry.generation = generation_;
  entry.define = define;
}

void PpMacroTable::undefine(int name_id) {
  if (find(name_id)) {
    ++retractions_;
    std::uint32_t index = shared_index(name_id);
    Shared& entry = shared_[index];
    state_ ^= entry.define->key;
    changes_.push_back(Change{index, entry.define});
    entry.define = nullptr;
  }
}

// Moves a name out of the run that holds it, or from unclaimed, into its own slot of shared_. The
// run's definition leaves own_key and own_names and joins the run's others, so it is counted in
// one place.
void PpMacroTable::make_shared(int name_id) {
  Name& name = name_for(name_id);
  if (name.home == shared) {
    return;
  }
  Shared entry;
  if (name.home >= 0) {
    Run& run = runs_[static_cast<std::size_t>(name.home)];
    const StoredDefine* define = run.defines[name.index];
    run.own_key ^= define->key;
    --run.own_names;
    add_other(name.home, define);
    // The run is in force in this generation, so its definition must stay visible through the new
    // entry. This is no change of the macro's value, so nothing is logged.
    if (run.generation == generation_) {
      entry.define = define;
      entry.generation = generation_;
    }
  }
  name.home = shared;
  name.index = static_cast<std::uint32_t>(shared_.size());
  shared_.push_back(entry);
}

std::uint32_t PpMacroTable::shared_index(int name_id) {
  Name& name = name_for(name_id);
  if (name.home != shared) {
    make_shared(name_id);
  }
  return name.index;
}

int PpMacroTable::add_run(const StoredDefine* const* defines, std::size_t count) {
  int run_id = static_cast<int>(runs_.size());
  runs_.push_back(Run{0, defines, 0, 0, 0});
  std::uint32_t pass = next_check();
  // Walks backwards so the last definition of a name wins: with one name at 0 and 2, index 2
  // claims it and index 0 is skipped.
  for (std::size_t index = count; index-- > 0;) {
    const StoredDefine* define = defines[index];
    Name& name = name_for(define->name_id);
    if (name.home == run_id) {
      continue; // a later definition of the run holds the name
    }
    if (name.home >= 0) {
      make_shared(define->name_id);
    }
    if (name.home == unclaimed) {
      Run& run = runs_.back();
      name.home = run_id;
      name.index = static_cast<std::uint32_t>(index);
      run.own_key ^= define->key;
      ++run.own_names;
      continue;
    }
    Shared& entry = shared_[name.index];
    if (entry.checked != pass) {
      entry.checked = pass; // a later definition of the run holds the name otherwise
      add_other(run_id, define);
    }
  }
  return run_id;
}

// Needs the run's define array still readable, with the count given to add_run. Names that became
// shared stay shared.
void PpMacroTable::forget_run(int run_id, std::size_t count) {
  Run& run = runs_[static_cast<std::size_t>(run_id)];
  for (std::size_t index = 0; index < count; ++index) {
    std::size_t place = static_cast<std::size_t>(run.defines[index]->name_id);
    Name& name = pages_[place >> page_bits][place & page_mask];
    if (name.home == run_id) {
      name = Name{};
    }
  }
  if (run.has_others) {
    others_.erase(run_id);
  }
  // The slot is reset, not erased, since run ids are indexes into runs_.
  run = Run{};
}

void PpMacroTable::define_others(int run_id) {
  // The run must have others, as the lookup is not checked. Their names are already shared, so
  // define adds nothing to others_ during the loop.
  for (const StoredDefine* define : others_.find(run_id)->second) {
    this->define(define);
  }
}

void PpMacroTable::add_other(int run_id, const StoredDefine* define) {
  others_[run_id].push_back(define);
  runs_[static_cast<std::size_t>(run_id)].has_others = 1;
}

// False may also just mean that more than 256 changes follow the mark. A name going from A to B
// and back to A counts as unchanged, because only its first record is compared with the present.
bool PpMacroTable::unchanged_through_log(std::size_t mark) {
  // Past this many changes the check would cost about what it saves.
  constexpr std::size_t most_checked = 256;
  if (changes_.size() - mark > most_checked) {
    return false;
  }
  std::uint32_t pass = next_check();
  // The first change of a name after the mark holds what it was there.
  for (std::size_t index = mark; index < changes_.size(); ++index) {
    const Change& change = changes_[index];
    Shared& entry = shared_[change.entry];
    if (entry.checked == pass) {
      continue;
    }
    entry.checked = pass;
    const StoredDefine* now = entry.generation == generation_ ? entry.define : nullptr;
    const StoredDefine* before = change.before;
    bool same = now == before || (now != nullptr && before != nullptr && now->key == before->key &&
                                  now->text == before->text);
    if (!same) {
      return false;
    }
  }
  return true;
}

std::size_t PpMacroTable::place_for(int name_id) {
  std::size_t place = static_cast<std::size_t>(name_id);
  std::size_t page = place >> page_bits;
  while (pages_.size() <= page) {
    pages_.push_back(std::make_unique<Name[]>(page_mask + 1));
  }
  return place;
}

// A fresh number makes all earlier checked marks stale without a sweep. On wrapping to 0 the marks
// are cleared and counting restarts at 1, so an old mark can't match a new pass.
std::uint32_t PpMacroTable::next_check() {
  if (++check_ == 0) {
    for (Shared& entry : shared_) {
      entry.checked = 0;
    }
    check_ = 1;
  }
  return check_;
}

} // namespace vesk
