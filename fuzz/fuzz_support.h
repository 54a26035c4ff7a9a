// What the fuzz targets share: cutting the fuzzer's bytes into pieces, and a
// check that stops the process, so that libFuzzer reports the input and the
// regression driver fails. Every target defines LLVMFuzzerTestOneInput and
// nothing else that is global.
#pragma once

#include "host/memory_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::fuzz {

// Separates the pieces of an input (a file's content, an argument). The byte
// means nothing to vesk: it is neither a blank, a delimiter nor a separator.
constexpr char piece_separator = '\x1e';

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces of the input, at most max_pieces; the last one keeps any later
// separators. An input without separators is one piece.
inline std::vector<std::string_view> split_pieces(std::string_view input, std::size_t max_pieces) {
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < max_pieces) {
    std::size_t end = input.find(piece_separator);
    if (end == std::string_view::npos) {
      break;
    }
    pieces.push_back(input.substr(0, end));
    input.remove_prefix(end + 1);
  }
  pieces.push_back(input);
  return pieces;
}

// The lines of a piece, cut at '\n' only.
inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) {
    fail(what);
  }
}

// The backup vesk makes of a file, derived independently of its line reader:
// a line ends at '\n', one '\r' before it is dropped, Ctrl-Z bytes are dropped
// everywhere, and a last line without '\n' still gets one.
inline std::string expected_backup(std::string_view bytes) {
  auto read_line = [](std::string_view line) {
    std::string kept;
    for (char c : line) {
      if (c != '\x1a') {
        kept.push_back(c);
      }
    }
    return kept;
  };
  // The backup ends its lines as the makefile's first line ends: CR LF where
  // the line reader drops a carriage return there, else LF (the memory
  // host's own line end, too, when the first line has no end).
  std::size_t first_end = bytes.find('\n');
  std::string first_line = read_line(bytes.substr(0, first_end));
  bool crlf = first_end != std::string_view::npos && !first_line.empty() &&
              first_line.back() == '\r';
  std::string backup;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    bool ended = end != std::string_view::npos;
    std::string line = read_line(bytes.substr(0, end));
    if (ended && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    backup += line;
    backup += crlf ? "\r\n" : "\n";
    bytes.remove_prefix(ended ? end + 1 : bytes.size());
  }
  return backup;
}

// True when a work file ("vesk*.$$$") is left in the host's /tmp.
inline bool work_file_left(const MemoryHost& host) {
  for (const std::string& path : host.file_paths()) {
    if (path.starts_with("/tmp/vesk") && path.ends_with(".$$$")) {
      return true;
    }
  }
  return false;
}

} // namespace vesk::fuzz
