// The unique part of created file names: process id, a count and random bits,
// so two runs, or two files of one run, never try the same name twice. And
// the bounds of the processor count.
#include "host/real_host_common.h"

#include "host/host.h"

#include <algorithm>
#include <thread>

namespace vesk {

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

int bounded_processor_count(long system_count) {
  long count =
      system_count > 0 ? system_count : static_cast<long>(std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp(count, 1L, static_cast<long>(max_thread_count)));
}

} // namespace vesk
