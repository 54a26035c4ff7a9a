// The unique part of created file names: process id, a count and random bits,
// so two runs, or two files of one run, never try the same name twice. The
// byte order of many names, and the bounds of the processor count.
#include "host/real_host_common.h"

#include "host/host.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace vesk {

namespace {

// A name's index with eight of its bytes as a number that orders as they do
// (the first the most significant); bytes past the end count as zero.
struct KeyedName {
  std::uint64_t key;
  std::uint32_t index;
};

std::uint64_t order_key(const std::string& name, std::size_t depth) {
  unsigned char bytes[8] = {};
  if (depth < name.size()) {
    std::memcpy(bytes, name.data() + depth, std::min<std::size_t>(8, name.size() - depth));
  }
  std::uint64_t key = 0;
  for (unsigned char byte : bytes) {
    key = (key << 8) | byte;
  }
  return key;
}

// Orders the names of the range, which agree in their first depth bytes,
// by the eight bytes from there on as numbers, then each run that agrees in
// them too by the bytes after, until no name of a run goes on past its key;
// such a run is compared whole, which also tells apart names that differ in
// where they end or in zero bytes.
void order_from(const std::vector<std::string>& names, KeyedName* begin, KeyedName* end,
                std::size_t depth) {
  for (KeyedName* keyed = begin; keyed != end; ++keyed) {
    keyed->key = order_key(names[keyed->index], depth);
  }
  std::sort(begin, end, [](const KeyedName& a, const KeyedName& b) { return a.key < b.key; });
  for (KeyedName* run = begin; run != end;) {
    KeyedName* run_end = run + 1;
    bool goes_on = names[run->index].size() > depth + 8;
    while (run_end != end && run_end->key == run->key) {
      goes_on = goes_on || names[run_end->index].size() > depth + 8;
      ++run_end;
    }
    if (run_end - run > 1 && goes_on) {
      order_from(names, run, run_end, depth + 8);
    } else if (run_end - run > 1) {
      std::sort(run, run_end, [&](const KeyedName& a, const KeyedName& b) {
        return names[a.index] < names[b.index];
      });
    }
    run = run_end;
  }
}

} // namespace

UniqueNames::UniqueNames(std::uint64_t process_id, std::uint64_t clock_reading)
    : process_(std::to_string(process_id)) {
  std::random_device device;
  random_.seed(device() ^ clock_reading);
}

std::string UniqueNames::next() {
  ++count_;
  std::uint32_t random_bits = static_cast<std::uint32_t>(random_());
  static const char hex_digits[] = "0123456789abcdef";
  std::string text = process_ + "_" + std::to_string(count_) + "_";
  for (int shift = 28; shift >= 0; shift -= 4) {
    text += hex_digits[(random_bits >> shift) & 0xf];
  }
  return text;
}

std::vector<std::uint32_t> byte_order(const std::vector<std::string>& names) {
  std::vector<KeyedName> keyed(names.size());
  for (std::size_t index = 0; index < keyed.size(); ++index) {
    keyed[index].index = static_cast<std::uint32_t>(index);
  }
  order_from(names, keyed.data(), keyed.data() + keyed.size(), 0);
  std::vector<std::uint32_t> order;
  order.reserve(keyed.size());
  for (const KeyedName& name : keyed) {
    order.push_back(name.index);
  }
  return order;
}

int bounded_processor_count(long system_count) {
  long count =
      system_count > 0 ? system_count : static_cast<long>(std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp(count, 1L, static_cast<long>(max_thread_count)));
}

} // namespace vesk
