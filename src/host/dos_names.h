// DOS names and how they find host paths. Both hosts match names through these
// functions, so the real host and its in-memory twin cannot drift apart.
//
// A DOS name separates directories with '/' or '\'. It denotes the host path
// written the same way when that exists exactly. Otherwise each component is
// looked up in its directory without regard to ASCII case, and among several
// matches the first in byte order wins; a last component ending in exactly one
// '.' also matches the entry without that dot ("CUSTREC." finds "CUSTREC", but
// "A.." does not find "A."). Empty, "." and ".." components are kept as they
// are, and a drive prefix ("c:") is an ordinary name. A name with a leading
// separator starts at the root; any other name starts at the current
// directory, which host paths write as "".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Every '\' becomes '/'.
std::string to_host_separators(std::string_view dos_name);

// True when the names are equal without regard to ASCII case, '/' and '\'
// counting as the same byte. Nothing is resolved: "a/./b" differs from "a/b".
bool dos_names_equal(std::string_view a, std::string_view b);

// True when the last component begins with '.' ("." and ".." included). A
// name ending in a separator has an empty last component, which is not hidden.
bool is_hidden_name(std::string_view dos_name);

// The name in the directory: dos_dir, '/', name; no separator is added after
// an empty dos_dir or one that ends in a separator.
std::string join_dos_name(std::string_view dos_dir, std::string_view name);

// What the resolver may ask of a host, in host paths ('/' only).
struct HostNameLookup {
  // True when an entry exists under exactly this path (a symbolic link counts
  // as itself, wherever it points).
  std::function<bool(std::string_view host_path)> exists;
  // Every entry name of the directory ("" is the current directory), hidden
  // ones included, "." and ".." left out; null when the directory cannot be
  // listed. The pointer stays valid until the next call.
  std::function<const std::vector<std::string>*(const std::string& host_dir)> list_names;
  // Optional, for large directories: the entry of the directory whose name
  // equals the given one without regard to ASCII case, the first in byte order
  // among several; null when none does, nothing when the directory cannot be
  // listed. Without it, the names of list_names are searched one by one.
  std::function<std::optional<const std::string*>(const std::string& host_dir,
                                                  std::string_view name)>
      find_folded;
};

// The name with A to Z lowered, the key under which find_folded looks names up.
std::string fold_name(std::string_view name);

// True when the DOS name is not empty and holds no '\': written so, a name
// that exists as written denotes itself, whatever its directories hold.
bool is_own_host_path(std::string_view dos_name);

// The host path that the DOS name denotes; nothing when a component has no
// match in its directory. A component inside a directory that cannot be
// listed is taken as written, as only its exact name can reach it, so the
// result may name nothing there.
std::optional<std::string> resolve_dos_name(std::string_view dos_name,
                                            const HostNameLookup& lookup);

// The host path to write for the DOS name: the entry it denotes when there is
// one, else the last component as written in the directory its parent denotes.
// Nothing when the parent directory does not resolve.
std::optional<std::string> resolve_dos_name_for_writing(std::string_view dos_name,
                                                        const HostNameLookup& lookup);

} // namespace vesk
