// The texts and names a scan keeps for the whole run: an arena of copies that
// never move, a pool that keeps each name once under a small id, and a table
// of values by a pair of such ids. Both C scanners and their events hold
// names by these ids.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vesk {

// A lock held for a few microseconds at a time, by threads that meet there
// often: a thread that finds it held tries again for a while before it
// sleeps, as waking a sleeping thread costs more than the wait.
class BriefLock {
 public:
  void lock() {
    for (unsigned tries = 0; tries < spins; ++tries) {
      int free = 0;
      if (state_.load(std::memory_order_relaxed) == 0 &&
          state_.compare_exchange_weak(free, 1, std::memory_order_acquire)) {
        return;
      }
      pause();
    }
    // Held still: marked as waited for, and slept on until it is free.
    while (state_.exchange(2, std::memory_order_acquire) != 0) {
      state_.wait(2, std::memory_order_relaxed);
    }
  }
  void unlock() {
    if (state_.exchange(0, std::memory_order_release) == 2) {
      state_.notify_one();
    }
  }

 private:
  static constexpr unsigned spins = 2048;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  std::atomic<int> state_{0}; // free, held, or held and waited for
};

// Elements added at the end that never move, in blocks that double in size.
// One thread adds while others read: a reader may read every element below
// the size it read, and any element whose index it was given by the adding
// thread since the element was added.
template <typename T> class StableArray {
 public:
  StableArray() = default;
  StableArray(const StableArray&) = delete;
  StableArray& operator=(const StableArray&) = delete;

  std::size_t size() const { return size_.load(std::memory_order_acquire); }
  T& operator[](std::size_t index) { return at(index); }
  const T& operator[](std::size_t index) const { return const_cast<StableArray&>(*this).at(index); }
  // A new element, value-initialized, counted in the size once set: set it,
  // then publish().
  T& add() {
    std::size_t index = size_.load(std::memory_order_relaxed);
    auto [block, offset] = place(index);
    if (offset == 0 && !blocks_[block]) {
      blocks_[block] = std::make_unique<T[]>(std::size_t{1} << (block + first_bits));
    }
    return blocks_[block][offset];
  }
  void publish() { size_.fetch_add(1, std::memory_order_release); }
  void push_back(const T& value) {
    add() = value;
    publish();
  }

 private:
  static constexpr unsigned first_bits = 10; // the first block's size, as a power of two
  static std::pair<std::size_t, std::size_t> place(std::size_t index) {
    std::size_t biased = index + (std::size_t{1} << first_bits);
    std::size_t block = static_cast<std::size_t>(std::bit_width(biased)) - 1 - first_bits;
    return {block, biased - (std::size_t{1} << (block + first_bits))};
  }
  T& at(std::size_t index) {
    auto [block, offset] = place(index);
    return blocks_[block][offset];
  }

  std::array<std::unique_ptr<T[]>, 48> blocks_;
  std::atomic<std::size_t> size_{0};
};

// Copies of texts that stay where they are for the whole run.
class TextArena {
 public:
  // Copies stand in blocks of the size, or of their own size when larger.
  explicit TextArena(std::size_t block_size = 64 * 1024) : block_size_(block_size) {}
  // The copy; empty for an empty text.
  std::string_view keep(std::string_view text);
  // A copy of size bytes at an address aligned for any record of eight
  // bytes' alignment or less; nullptr for none.
  void* keep_aligned(const void* data, std::size_t size);
  // Forgets every copy, which nothing reads again, and keeps the first block
  // for the next copies.
  void clear();

 private:
  std::size_t block_size_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t first_size_ = 0; // of blocks_[0]
  // A new block of the size, where the next copy goes.
  char* add_block(std::size_t size);
};

// Names kept once for the run, each with a small id in the order of first sight.
// Shared by scan threads, it is added to by one thread at a time, under a lock
// of theirs, while any thread may find a name, or read a name or the size,
// without one: a slot is filled in one store, after its name is in place, and
// a table replaced by a larger one stays until no find can still be reading
// it. A find marks itself in a counter of its thread's (one of a few, each on
// a cache line of its own) before it reads which table is the pool's, and
// unmarks itself after its last read of it; the adding thread frees the
// replaced tables once it has seen every counter at zero after the
// replacement. Either a find's mark comes after that look at its counter,
// and it reads the new table (every access to the counters and to the table
// pointer is sequentially consistent), or the look found it unmarked: done,
// or not yet begun.
class NamePool {
 public:
  NamePool();
  ~NamePool();
  NamePool(const NamePool&) = delete;
  NamePool& operator=(const NamePool&) = delete;

  int intern(std::string_view name) {
    int id = add(name);
    reveal();
    return id;
  }
  // The id of a name that a thread has found or interned, else -1.
  int find(std::string_view name) const;
  std::string_view name(int id) const { return names_[static_cast<std::size_t>(id)]; }
  std::size_t size() const { return names_.size(); }

  // intern() in two steps, for a pool whose names carry more than the name:
  // add() gives the id, which find() gives only once reveal() has made a new
  // name found. Nothing else is added in between.
  int add(std::string_view name);
  void reveal();
  // Marks the pool as read by threads that do not hold the lock, before any
  // of them reads it.
  void share();

 private:
  // A slot holds a name's hash in its upper half and its id plus one in the
  // lower; 0 is empty.
  struct Table {
    explicit Table(std::size_t size);
    std::size_t mask;
    std::unique_ptr<std::atomic<std::uint64_t>[]> slots;
  };
  // The count of names at which the table grows: three quarters of its
  // slots. A slot holds a name's hash beside its id, so a look past a taken
  // slot seldom reads the name, and the slots of a look share a cache line.
  static std::size_t grow_point(const Table& table) { return (table.mask + 1) / 4 * 3; }
  void grow();
  int find_in(const Table& table, std::string_view name) const;
  // Frees the replaced tables when no find can be reading them.
  void free_unread_tables();

  struct alignas(64) Readers {
    std::atomic<std::uint32_t> count{0};
  };
  static constexpr std::size_t reader_counters = 64;

  StableArray<std::string_view> names_; // into texts_
  TextArena texts_;
  std::atomic<Table*> table_{nullptr};           // open addressing, at most half full
  std::unique_ptr<Table> current_;               // table_
  std::vector<std::unique_ptr<Table>> replaced_; // that a find may still read
  std::unique_ptr<Readers[]> readers_;           // when shared: the finds under way
  // The size at which add() grows the table, or looks whether the replaced
  // ones may go.
  std::size_t next_look_ = 0;
  std::atomic<std::uint64_t>* pending_ = nullptr; // the slot that reveal() fills
  std::uint64_t pending_value_ = 0;
  bool shared_ = false;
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
