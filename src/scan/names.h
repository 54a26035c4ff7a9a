// The texts and names a scan keeps for the whole run: an arena of copies that
// never move, and a pool that keeps each name once under a small id. Both C
// scanners and their events hold names by these ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vesk {

// Copies of texts that stay where they are for the whole run.
class TextArena {
 public:
  // The copy; empty for an empty text.
  std::string_view keep(std::string_view text);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

// Names kept once for the run, each with a small id in the order of first sight.
class NamePool {
 public:
  int intern(std::string_view name);
  std::string_view name(int id) const { return names_[static_cast<std::size_t>(id)]; }
  std::size_t size() const { return names_.size(); }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    int id = -1;
  };
  void grow();

  std::vector<std::string_view> names_; // into texts_
  TextArena texts_;
  std::vector<Slot> slots_; // open addressing, at most half full
};

} // namespace vesk
