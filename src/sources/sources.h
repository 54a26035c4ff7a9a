// The language kinds with their source and object suffixes (changed by the
// SUFFIX macro), and the list of sources: named by SRCS or found by listing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class ExpandedFiles;

enum LanguageKind : int {
  KIND_NONE = -1,
  KIND_C = 0,
  KIND_ASM = 1,
  KIND_FORTRAN = 2,
  KIND_PASCAL = 3,
  KIND_BASIC = 4,
  KIND_F77 = 5,
  KIND_COBOL = 6,
};
constexpr int language_kind_count = 7;

// The suffixes of each kind, indexed by LanguageKind; a removed one is empty.
struct LanguageTable {
  std::array<std::string, language_kind_count> source_suffixes{".c",   ".asm", ".for", ".pas",
                                                               ".bas", ".f77", ".cbl"};
  std::array<std::string, language_kind_count> object_suffixes{".obj", ".obj", ".obj", ".obj",
                                                               ".obj", ".bin", ".obj"};
};

// Applies the items of a SUFFIX value from left to right. An item is a
// suffix (from the last '.' before the ':'), a ':' and a command: "s" or "o"
// and a letter set the source or object suffix of the kind the letter names
// (C A F P B f O; every kind for a blank or the end), "h" and its letter
// change nothing, and no command (a blank or the end) removes the suffix from
// every slot that holds it.
void parse_suffix_spec(LanguageTable& languages, std::string_view value);
// The kind whose source suffix equals the name's suffix (from its first '.'),
// or KIND_NONE. A name without a '.' is never a source.
int source_kind(const LanguageTable& languages, std::string_view name);
// The name's base (up to its first '.') with the object suffix of its kind;
// the base alone when the suffix is no source suffix.
std::string object_name(const LanguageTable& languages, std::string_view name);

// The header ids that a source recorded (scan/scan.h), in order of
// discovery, each in two bytes while every id of the list is below 65536,
// else in four. The bytes belong to the record that wrote them and stay where
// they are while it lasts.
class HeaderIdList {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = int;
    iterator() = default;
    iterator(const unsigned char* at, bool wide) : at_(at), wide_(wide) {}
    int operator*() const {
      if (wide_) {
        std::uint32_t id;
        std::memcpy(&id, at_, sizeof id);
        return static_cast<int>(id);
      }
      std::uint16_t id;
      std::memcpy(&id, at_, sizeof id);
      return id;
    }
    iterator& operator++() {
      at_ += wide_ ? 4 : 2;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const unsigned char* at_ = nullptr;
    bool wide_ = false;
  };

  iterator begin() const { return iterator(first_, wide_); }
  iterator end() const { return iterator(first_ + bytes(), wide_); }
  bool empty() const { return count_ == 0; }
  std::size_t bytes() const { return std::size_t{count_} * (wide_ ? 4 : 2); }

 private:
  friend class HeaderIdArena;
  unsigned char* first_ = nullptr;
  std::uint32_t count_ = 0;
  bool wide_ = false;
};

struct SourceEntry {
  std::string path;
  int kind = KIND_NONE;
  HeaderIdList deps;
};

// The sources named by an SRCS value given for the run, cut at white space.
std::vector<SourceEntry> split_source_list(const LanguageTable& languages, std::string_view value);
// Paths of the listed files of a directory (and with recurse its
// subdirectories, depth first, each real directory once), lower-cased, with
// backslashes between directory names, in ascending byte order per directory.
std::vector<std::string> scan_directory(ExpandedFiles& files, std::string_view directory,
                                        bool recurse);
// The listed files that have a source suffix.
std::vector<SourceEntry> collect_directory_sources(ExpandedFiles& files,
                                                   const LanguageTable& languages, bool recurse);

} // namespace vesk
