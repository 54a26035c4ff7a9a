// The arena grows by blocks of 64 KiB (a longer text gets a block of its own),
// so a kept text never moves. The pool's table is open addressing over the
// hash of text/, at most half full; so is the pair table, over the pair mixed.
#include "scan/names.h"

#include "text/text.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

constexpr std::size_t text_block_size = 64 * 1024;

} // namespace

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  if (text.size() > left_) {
    std::size_t size = std::max(text_block_size, text.size());
    blocks_.push_back(std::make_unique<char[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  char* copy = next_;
  std::memcpy(copy, text.data(), text.size());
  next_ += text.size();
  left_ -= text.size();
  return std::string_view(copy, text.size());
}

int NamePool::intern(std::string_view name) {
  if (names_.size() * 2 >= slots_.size()) {
    grow();
  }
  std::uint32_t hash = static_cast<std::uint32_t>(hash_text(name));
  std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    Slot& found = slots_[slot];
    if (found.id < 0) {
      found = Slot{hash, static_cast<int>(names_.size())};
      names_.push_back(texts_.keep(name));
      return found.id;
    }
    if (found.hash == hash && names_[static_cast<std::size_t>(found.id)] == name) {
      return found.id;
    }
  }
}

void NamePool::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(1024, old.size() * 2), Slot{});
  std::size_t mask = slots_.size() - 1;
  for (const Slot& entry : old) {
    if (entry.id >= 0) {
      std::size_t slot = entry.hash & mask;
      while (slots_[slot].id >= 0) {
        slot = (slot + 1) & mask;
      }
      slots_[slot] = entry;
    }
  }
}

std::uint64_t IdPairTable::key_of(int first, int second) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(first) + 1) << 32) |
         (static_cast<std::uint32_t>(second) + 1U);
}

// The slot holding the key, or the empty slot where it would go.
std::size_t IdPairTable::slot_of(std::uint64_t key) const {
  std::uint64_t mixed = key * 0x9E3779B97F4A7C15ULL;
  std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(mixed >> 32) & mask;
  while (slots_[slot].key != 0 && slots_[slot].key != key) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

int* IdPairTable::find(int first, int second) {
  if (slots_.empty()) {
    return nullptr;
  }
  Slot& slot = slots_[slot_of(key_of(first, second))];
  return slot.key == 0 ? nullptr : &slot.value;
}

void IdPairTable::add(int first, int second, int value) {
  if ((size_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    for (const Slot& kept : old) {
      if (kept.key != 0) {
        slots_[slot_of(kept.key)] = kept;
      }
    }
  }
  std::uint64_t key = key_of(first, second);
  Slot& slot = slots_[slot_of(key)];
  if (slot.key == 0) {
    slot = Slot{key, value};
    ++size_;
  }
}

} // namespace vesk
