// The lookups of the compiler rules. Every candidate is a directory and the
// name joined lexically, so that one file reached two ways is recorded under
// one path; an absolute name is tried as written only; an empty entry of a
// directory list names no directory and is passed over. An empty name is
// never found.
//
// The assembler and the two Fortran forms look beside the file that holds
// the statement first, then in the directory lists of their classic lookups.
// A COBOL copybook is looked for where the classic lookup looks (the project
// directory, then each COBCPY directory), and at each place a name without '.'
// also with the suffixes .cpy, .cbl and .cob; a library named by OF or IN is a
// directory at those places, tried before the name alone.
#include "macros/macros.h"
#include "scan/line_rules.h"
#include "scan/scan.h"

#include <initializer_list>

namespace vesk {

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

std::optional<std::string> find_asm_include_beside(ScanContext& context, std::string_view directory,
                                                   const IncludeStatement& statement) {
  return find_beside_then_in(context, directory, statement.name,
                             {&context.dirs.asflags_dirs, &context.dirs.c_system_dirs});
}

std::optional<std::string> find_fortran_include_beside(ScanContext& context,
                                                       std::string_view directory,
                                                       const IncludeStatement& statement) {
  return find_beside_then_in(context, directory, statement.name, {&context.dirs.fortran_dirs});
}

std::optional<std::string> find_f77_include_beside(ScanContext& context, std::string_view directory,
                                                   const IncludeStatement& statement) {
  return find_beside_then_in(context, directory, statement.name, {&context.dirs.f77_dirs});
}

std::optional<std::string> find_cobol_copybook(ScanContext& context, std::string_view /*directory*/,
                                               const IncludeStatement& statement) {
  const std::string& name = statement.name;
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
  bool add_suffixes = name.find('.') == std::string::npos;
  if (!statement.library.empty()) {
    for (std::string_view place : places) {
      std::string path = join_lexically(join_lexically(place, statement.library), name);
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

} // namespace vesk
