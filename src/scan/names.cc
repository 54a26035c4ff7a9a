// The arena grows by blocks of 64 KiB (a longer text gets a block of its own,
// and no block is cleared first, as every byte handed out is written),
// so a kept text never moves. The pool's table is open addressing over the
// hash of text/, at most half full; so is the pair table, over the pair mixed.
// A grown pool table is a new one: a thread may still be reading the old,
// which goes once no find is under way (names.h).
#include "scan/names.h"

#include "text/text.h"

#include <algorithm>
#include <cstring>

namespace vesk {

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  if (text.size() > left_) {
    add_block(std::max(block_size_, text.size()));
  }
  char* copy = next_;
  std::memcpy(copy, text.data(), text.size());
  next_ += text.size();
  left_ -= text.size();
  return std::string_view(copy, text.size());
}

char* TextArena::add_block(std::size_t size) {
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  if (blocks_.size() == 1) {
    first_size_ = size;
  }
  next_ = blocks_.back().get();
  left_ = size;
  return next_;
}

void TextArena::clear() {
  if (blocks_.empty()) {
    return;
  }
  blocks_.resize(1);
  next_ = blocks_.front().get();
  left_ = first_size_;
}

void* TextArena::keep_aligned(const void* data, std::size_t size) {
  constexpr std::size_t alignment = 8;
  if (size == 0) {
    return nullptr;
  }
  // A new block starts aligned, as new[] gives it.
  std::size_t padding =
      static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(next_)) & (alignment - 1);
  if (left_ < padding || size > left_ - padding) {
    add_block(std::max(block_size_, size));
    padding = 0;
  }
  char* copy = next_ + padding;
  std::memcpy(copy, data, size);
  next_ = copy + size;
  left_ -= padding + size;
  return copy;
}

NamePool::Table::Table(std::size_t size)
    : mask(size - 1), slots(std::make_unique<std::atomic<std::uint64_t>[]>(size)) {}

NamePool::NamePool() {
  current_ = std::make_unique<Table>(1024);
  table_.store(current_.get(), std::memory_order_release);
  next_look_ = grow_point(*current_);
}

NamePool::~NamePool() = default;

void NamePool::share() {
  shared_ = true;
  readers_ = std::make_unique<Readers[]>(reader_counters);
}

namespace {

std::uint64_t slot_value(std::uint32_t hash, int id) {
  return (static_cast<std::uint64_t>(hash) << 32) | (static_cast<std::uint32_t>(id) + 1U);
}

int id_of_slot(std::uint64_t value) {
  return static_cast<int>(static_cast<std::uint32_t>(value)) - 1;
}

// The reader counter of the calling thread: threads take them in turn.
std::size_t reader_counter_of_thread(std::size_t counters) {
  static std::atomic<std::size_t> next_counter{0};
  thread_local std::size_t counter = next_counter.fetch_add(1, std::memory_order_relaxed);
  return counter % counters;
}

} // namespace

int NamePool::find(std::string_view name) const {
  if (!shared_) {
    return find_in(*table_.load(std::memory_order_acquire), name);
  }
  std::atomic<std::uint32_t>& readers = readers_[reader_counter_of_thread(reader_counters)].count;
  readers.fetch_add(1, std::memory_order_seq_cst);
  int id = find_in(*table_.load(std::memory_order_seq_cst), name);
  readers.fetch_sub(1, std::memory_order_seq_cst);
  return id;
}

int NamePool::find_in(const Table& table, std::string_view name) const {
  std::uint32_t hash = static_cast<std::uint32_t>(hash_text(name));
  for (std::size_t slot = hash & table.mask;; slot = (slot + 1) & table.mask) {
    std::uint64_t value = table.slots[slot].load(std::memory_order_acquire);
    if (value == 0) {
      return -1;
    }
    if (static_cast<std::uint32_t>(value >> 32) == hash &&
        names_[static_cast<std::size_t>(id_of_slot(value))] == name) {
      return id_of_slot(value);
    }
  }
}

int NamePool::add(std::string_view name) {
  if (names_.size() >= next_look_) {
    // Time to grow, or to look whether the replaced tables may go.
    if (names_.size() >= grow_point(*current_)) {
      grow();
    } else if (!replaced_.empty()) {
      free_unread_tables();
    }
    std::size_t grow_at = grow_point(*current_);
    next_look_ = replaced_.empty() ? grow_at : std::min(grow_at, names_.size() + 1024);
  }
  Table* table = current_.get();
  std::uint32_t hash = static_cast<std::uint32_t>(hash_text(name));
  for (std::size_t slot = hash & table->mask;; slot = (slot + 1) & table->mask) {
    std::atomic<std::uint64_t>& found = table->slots[slot];
    std::uint64_t value = found.load(std::memory_order_relaxed);
    if (value == 0) {
      int id = static_cast<int>(names_.size());
      names_.push_back(texts_.keep(name));
      pending_ = &found;
      pending_value_ = slot_value(hash, id);
      return id;
    }
    if (static_cast<std::uint32_t>(value >> 32) == hash &&
        names_[static_cast<std::size_t>(id_of_slot(value))] == name) {
      return id_of_slot(value);
    }
  }
}

void NamePool::reveal() {
  if (pending_ != nullptr) {
    pending_->store(pending_value_, std::memory_order_release);
    pending_ = nullptr;
  }
}

void NamePool::grow() {
  const Table& old = *current_;
  auto grown = std::make_unique<Table>((old.mask + 1) * 2);
  for (std::size_t index = 0; index <= old.mask; ++index) {
    std::uint64_t value = old.slots[index].load(std::memory_order_relaxed);
    if (value != 0) {
      std::size_t slot = static_cast<std::uint32_t>(value >> 32) & grown->mask;
      while (grown->slots[slot].load(std::memory_order_relaxed) != 0) {
        slot = (slot + 1) & grown->mask;
      }
      grown->slots[slot].store(value, std::memory_order_relaxed);
    }
  }
  table_.store(grown.get(), std::memory_order_seq_cst);
  if (shared_) {
    replaced_.push_back(std::move(current_));
  }
  current_ = std::move(grown);
  if (shared_) {
    free_unread_tables();
  }
}

void NamePool::free_unread_tables() {
  for (std::size_t index = 0; index < reader_counters; ++index) {
    if (readers_[index].count.load(std::memory_order_seq_cst) != 0) {
      return;
    }
  }
  replaced_.clear();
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
