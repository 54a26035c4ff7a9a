// Every lookup of both rule sets. A lookup tests candidates in a fixed order
// and returns the first that exists; it reads no file, and what it finds is
// recorded by its caller.
//
// The classic rules try the name as written (but for a C system include),
// then each entry of the directory lists of its language joined to it with
// one backslash, whatever the entry holds.
//
// The compiler rules join every candidate lexically, so that one file reached
// two ways is recorded under one path: "inc\..\defs.h" is "defs.h"; no link
// is followed. An absolute name is tried as written only; an empty entry of a
// directory list names no directory and is passed over; an empty name is
// never found. The assembler and the two Fortran forms look beside the file
// that holds the statement first, then in the directory lists of their
// classic lookups. A COBOL copybook is looked for where the classic lookup
// looks (the project directory, then each COBCPY directory), and at each place
// a name without '.' also with the suffixes .cpy, .cbl and .cob; a library
// named by OF or IN is a directory at those places, tried before the name
// alone.
//
// A C quoted include under the compiler rules is looked for beside the file
// that holds it, then beside each file that included that one, innermost
// first, ending with the source (in gcc's order, beside the holder alone),
// then in the -iquote directories, the -I ones, the -isystem ones, INCLUDE
// and the -idirafter ones; every candidate joins its
// directory and the name lexically. A system include is looked up as the
// classic rules do, in the -I directories, the -isystem ones, INCLUDE and the
// -idirafter ones. A forced include of CFLAGS is looked for in the project
// directory, then in the lists of a quoted include.
#include "scan/lookups.h"

#include "macros/macros.h"

#include <initializer_list>

namespace vesk {

// ---------------------------------------------------------------- paths

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The length of the part that makes a path absolute: a drive letter and ':',
// then a separator; 0 for a relative path.
std::size_t root_length(std::string_view path) {
  std::size_t length = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  if (length < path.size() && is_separator(path[length])) {
    ++length;
  }
  return length;
}

// Appends the components of the text to the list, resolving "." and "..";
// above the root (rooted) a ".." is dropped. A component holding a macro
// reference may stand for several, so a ".." after it stays.
void add_components(std::vector<std::string_view>& components, std::string_view text, bool rooted) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end])) {
      ++end;
    }
    std::string_view component = text.substr(start, end - start);
    if (component == "..") {
      if (!components.empty() && components.back() != ".." &&
          components.back().find("$(") == std::string_view::npos) {
        components.pop_back();
      } else if (!rooted || !components.empty()) {
        components.push_back(component);
      }
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
}

} // namespace

bool is_absolute_name(std::string_view name) { return root_length(name) > 0; }

std::string_view directory_of(std::string_view path) {
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
}

std::string join_lexically(std::string_view directory, std::string_view name) {
  if (is_absolute_name(name)) {
    return std::string(name);
  }
  std::size_t root = root_length(directory);
  std::vector<std::string_view> components;
  add_components(components, directory.substr(root), root > 0);
  add_components(components, name, root > 0);
  std::string joined(directory.substr(0, root));
  for (std::size_t index = 0; index < components.size(); ++index) {
    if (index > 0) {
      joined.push_back('\\');
    }
    joined.append(components[index]);
  }
  return joined;
}

// ---------------------------------------------------------------- classic rules

namespace {

std::optional<std::string> first_existing(ScanContext& context, std::string_view name,
                                          bool try_as_written,
                                          std::initializer_list<const DirList*> lists) {
  if (try_as_written && header_exists(context, name)) {
    return std::string(name);
  }
  for (const DirList* dirs : lists) {
    for (const std::string& dir : *dirs) {
      std::string candidate = dir + "\\" + std::string(name);
      if (header_exists(context, candidate)) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

} // namespace

// The -isystem and -idirafter lists are filled only under the compiler rules.
std::optional<std::string> find_system_header(ScanContext& context, std::string_view name) {
  const IncludeDirs& dirs = context.dirs;
  return first_existing(
      context, name, false,
      {&dirs.cflags_dirs, &dirs.isystem_dirs, &dirs.c_system_dirs, &dirs.after_dirs});
}

std::optional<std::string> find_quoted_header(ScanContext& context, std::string_view name) {
  return first_existing(context, name, true,
                        {&context.dirs.cflags_dirs, &context.dirs.c_system_dirs});
}

std::optional<std::string> find_asm_include(ScanContext& context, std::string_view name) {
  return first_existing(context, name, true,
                        {&context.dirs.asflags_dirs, &context.dirs.c_system_dirs});
}

std::optional<std::string> find_fortran_include(ScanContext& context, std::string_view name) {
  return first_existing(context, name, true, {&context.dirs.fortran_dirs});
}

std::optional<std::string> find_f77_include(ScanContext& context, std::string_view name) {
  return first_existing(context, name, true, {&context.dirs.f77_dirs});
}

std::optional<std::string> find_cobol_copy(ScanContext& context, std::string_view name) {
  return first_existing(context, name, true, {&context.dirs.cobol_dirs});
}

// ---------------------------------------------------------------- compiler rules

namespace {

std::optional<std::string> existing(ScanContext& context, std::string candidate) {
  if (header_exists(context, candidate)) {
    return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> find_beside_then_in(ScanContext& context, std::string_view directory,
                                               std::string_view name,
                                               std::initializer_list<const DirList*> lists) {
  if (name.empty()) {
    return std::nullopt;
  }
  if (is_absolute_name(name)) {
    return existing(context, std::string(name));
  }
  if (std::optional<std::string> found = existing(context, join_lexically(directory, name))) {
    return found;
  }
  for (const DirList* dirs : lists) {
    for (const std::string& dir : *dirs) {
      if (dir.empty()) {
        continue;
      }
      if (std::optional<std::string> found = existing(context, join_lexically(dir, name))) {
        return found;
      }
    }
  }
  return std::nullopt;
}

// The copybook at a path: the path itself, then, when the name has no '.',
// the path with each suffix.
std::optional<std::string> copybook_at(ScanContext& context, const std::string& path,
                                       bool add_suffixes) {
  if (std::optional<std::string> found = existing(context, path)) {
    return found;
  }
  if (add_suffixes) {
    for (const char* suffix : {".cpy", ".cbl", ".cob"}) {
      if (std::optional<std::string> found = existing(context, path + suffix)) {
        return found;
      }
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string>
find_compiler_asm_include(ScanContext& context, std::string_view directory, std::string_view name) {
  return find_beside_then_in(context, directory, name,
                             {&context.dirs.asflags_dirs, &context.dirs.c_system_dirs});
}

std::optional<std::string> find_compiler_fortran_include(ScanContext& context,
                                                         std::string_view directory,
                                                         std::string_view name) {
  return find_beside_then_in(context, directory, name, {&context.dirs.fortran_dirs});
}

std::optional<std::string>
find_compiler_f77_include(ScanContext& context, std::string_view directory, std::string_view name) {
  return find_beside_then_in(context, directory, name, {&context.dirs.f77_dirs});
}

std::optional<std::string> find_compiler_cobol_copy(ScanContext& context, std::string_view name,
                                                    std::string_view library) {
  if (name.empty()) {
    return std::nullopt;
  }
  std::vector<std::string_view> places{std::string_view()};
  if (!is_absolute_name(name)) {
    for (const std::string& dir : context.dirs.cobol_dirs) {
      if (!dir.empty()) {
        places.push_back(dir);
      }
    }
  }
  bool add_suffixes = name.find('.') == std::string_view::npos;
  if (!library.empty()) {
    for (std::string_view place : places) {
      std::string path = join_lexically(join_lexically(place, library), name);
      if (std::optional<std::string> found = copybook_at(context, path, add_suffixes)) {
        return found;
      }
    }
  }
  for (std::string_view place : places) {
    if (std::optional<std::string> found =
            copybook_at(context, join_lexically(place, name), add_suffixes)) {
      return found;
    }
  }
  return std::nullopt;
}

namespace {

// The -iquote directories, the -I ones, the -isystem ones, INCLUDE and the
// -idirafter ones, an empty entry passed over.
std::optional<std::string> find_in_c_lists(ScanContext& context, std::string_view name,
                                           const HeaderTest& exists) {
  const IncludeDirs& lists = context.dirs;
  for (const DirList* dirs : {&lists.quote_dirs, &lists.cflags_dirs, &lists.isystem_dirs,
                              &lists.c_system_dirs, &lists.after_dirs}) {
    for (const std::string& dir : *dirs) {
      if (dir.empty()) {
        continue;
      }
      std::string candidate = join_lexically(dir, name);
      if (exists(candidate)) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> find_compiler_quoted_header(ScanContext& context,
                                                       std::span<const std::string_view> beside,
                                                       std::string_view name,
                                                       const HeaderTest& exists) {
  for (std::string_view directory : beside) {
    std::string candidate = join_lexically(directory, name);
    if (exists(candidate)) {
      return candidate;
    }
  }
  return find_in_c_lists(context, name, exists);
}

std::optional<std::string> find_compiler_forced_include(ScanContext& context, std::string_view name,
                                                        const HeaderTest& exists) {
  std::string candidate = join_lexically("", name);
  if (exists(candidate)) {
    return candidate;
  }
  return find_in_c_lists(context, name, exists);
}

} // namespace vesk
