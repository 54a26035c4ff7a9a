// The texts and names a scan keeps for the whole run: an arena of copies that
// never move, a pool that keeps each name once under a small id, and a table
// of values by a pair of such ids. Both C scanners and their events hold
// names by these ids.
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

// Values by a pair of ids (each at least 0), in one array.
class IdPairTable {
 public:
  // The value kept for the pair, or nullptr.
  int* find(int first, int second);
  // Keeps the value for a pair not kept yet.
  void add(int first, int second, int value);

 private:
  struct Slot {
    std::uint64_t key = 0; // both ids, each plus one: 0 for an empty slot
    int value = 0;
  };
  static std::uint64_t key_of(int first, int second);
  std::size_t slot_of(std::uint64_t key) const;

  std::vector<Slot> slots_; // open addressing, at most half full
  std::size_t size_ = 0;
};

} // namespace vesk
