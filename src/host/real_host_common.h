// What both real hosts do alike above their own system calls, for the host
// layer alone: the unique part of the names of the files they create, the
// reading of a whole file and of a console line, the byte order of a
// directory's names, and the bounds of the processor count.
#pragma once

#include "host/buffered_file.h"
#include "host/file_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vesk {

// The unique part of a new file's name: the process, a count of the names
// made, then eight hex digits of random bits, as "4711_3_0f3c9a2e".
class UniqueNames {
 public:
  // The random bits are seeded from the system's random device and a clock
  // reading, so two processes with one id in turn still differ.
  UniqueNames(std::uint64_t process_id, std::uint64_t clock_reading);
  std::string next();

 private:
  std::string process_;
  std::uint64_t count_ = 0;
  std::mt19937_64 random_;
};

// One line without its line end ("\n", or "\r\n" as a console hands it over),
// read a byte at a time so that nothing after it is taken from the input;
// nothing when the input ends before any byte. read_byte stores one byte and
// returns true, or returns false at the end of the input or on an error.
template <typename ReadByte> std::optional<std::string> read_line_bytewise(ReadByte read_byte) {
  std::string line;
  char c = 0;
  while (read_byte(c)) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      return line;
    }
    line += c;
  }
  if (line.empty()) {
    return std::nullopt;
  }
  return line;
}

// The whole of an open file whose size was expected_size when it was looked
// at, read straight into its storage with room for a byte more, so that a
// file that grew meanwhile is still read to its end; nothing on a read error.
// read_some(buffer, size) returns the count it read, 0 at the end, -1 on an
// error.
template <typename ReadSome>
std::optional<FileBytes> read_to_end(std::size_t expected_size, ReadSome read_some) {
  FileBytes bytes;
  bytes.reserve(expected_size + 1);
  while (true) {
    if (bytes.size() == bytes.capacity()) {
      bytes.reserve(bytes.capacity() + std::max(bytes.capacity(), file_buffer_size));
    }
    long got = read_some(bytes.unfilled(), bytes.capacity() - bytes.size());
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return bytes;
    }
    bytes.add_filled(static_cast<std::size_t>(got));
  }
}

// The indices of the names in ascending byte order of the names (bytes
// compared as unsigned), for a directory's names to be moved into that order
// once. Equal names keep no particular order.
std::vector<std::uint32_t> byte_order(const std::vector<std::string>& names);

// The count of processors a system call gave, 0 or less when it gave none,
// as processor_count returns it: the standard library's guess where the call
// gave nothing, at least 1 and at most max_thread_count.
int bounded_processor_count(long system_count);

} // namespace vesk
