// The macro table of the compiler rules: see compiler_c.h.
#include "scan/compiler_c/compiler_c.h"

#include <algorithm>

namespace vesk {

void PpMacroTable::define(const StoredDefine* define) {
  Name& name = name_for(define->name_id);
  const StoredDefine* old = name.generation == generation_ ? name.define : nullptr;
  if (old == define || (old && old->key == define->key && old->text == define->text)) {
    return;
  }
  if (old) {
    state_ ^= old->key;
  }
  state_ ^= define->key;
  changes_.push_back(Change{define->name_id, old});
  name.generation = generation_;
  name.define = define;
}

void PpMacroTable::undefine(int name_id) {
  if (find(name_id)) {
    ++retractions_;
    Name& name = name_for(name_id);
    state_ ^= name.define->key;
    changes_.push_back(Change{name_id, name.define});
    name.define = nullptr;
  }
}

void PpMacroTable::make_shared(int name_id) {
  Name& name = name_for(name_id);
  if (name.home == unclaimed) {
    name.home = shared;
  } else if (name.home >= 0) {
    Run& run = runs_[static_cast<std::size_t>(name.home)];
    run.own_key ^= name.define->key;
    --run.own_names;
    add_other(name.home, name.define);
    bool held = run.generation == generation_;
    name.home = shared;
    name.generation = held ? generation_ : 0;
    if (!held) {
      name.define = nullptr;
    }
  }
}

int PpMacroTable::add_run(const StoredDefine* const* defines, std::size_t count) {
  int run_id = static_cast<int>(runs_.size());
  runs_.emplace_back();
  std::uint32_t pass = next_check();
  for (std::size_t index = count; index-- > 0;) {
    const StoredDefine* define = defines[index];
    std::size_t place = place_for(define->name_id);
    Name& name = names_[place];
    if (checked_[place] == pass) {
      continue; // a later definition of the run holds the name
    }
    checked_[place] = pass;
    if (name.home >= 0) {
      make_shared(define->name_id);
    }
    Run& run = runs_.back();
    Name& claimed = names_[place];
    if (claimed.home == unclaimed) {
      claimed.home = run_id;
      claimed.define = define;
      run.own_key ^= define->key;
      ++run.own_names;
    } else {
      add_other(run_id, define);
    }
  }
  return run_id;
}

void PpMacroTable::define_others(int run_id) {
  for (const StoredDefine* define : others_.find(run_id)->second) {
    this->define(define);
  }
}

void PpMacroTable::add_other(int run_id, const StoredDefine* define) {
  others_[run_id].push_back(define);
  ++runs_[static_cast<std::size_t>(run_id)].others;
}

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
    std::uint32_t& checked = checked_[place_for(change.name_id)];
    if (checked == pass) {
      continue;
    }
    checked = pass;
    const StoredDefine* now = find(change.name_id);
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
  std::size_t index = static_cast<std::size_t>(name_id);
  if (index >= places_.size()) {
    places_.resize(index + 1, -1);
  }
  if (places_[index] < 0) {
    places_[index] = static_cast<int>(names_.size());
    names_.emplace_back();
    checked_.push_back(0);
  }
  return static_cast<std::size_t>(places_[index]);
}

std::uint32_t PpMacroTable::next_check() {
  if (++check_ == 0) {
    std::fill(checked_.begin(), checked_.end(), 0);
    check_ = 1;
  }
  return check_;
}

} // namespace vesk
