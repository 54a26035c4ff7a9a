// Every lookup of both rule sets: where the name that an include statement
// gives is looked for, in which order, and how a candidate path is built. How
// each language reads the name is its scanner's; what a lookup finds is
// recorded by the caller.
#pragma once

#include "scan/shared.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// ---------------------------------------------------------------- paths

// The directory part of a path (up to its last '\' or '/'), empty for a
// name without one.
std::string_view directory_of(std::string_view path);
// The name joined to the directory lexically: "." components dropped, ".."
// removing the component before it (a leading ".." stays), components
// joined by backslashes. An absolute name (a separator, or a drive letter
// and ':', first) is returned as written.
std::string join_lexically(std::string_view directory, std::string_view name);
// True when the name begins with a separator, or with a drive letter and ':'.
bool is_absolute_name(std::string_view name);

// ---------------------------------------------------------------- classic rules

// The six lookups: the found path (the name as written, or a directory entry,
// one backslash and the name), or nothing. The system C lookup serves the
// compiler rules' system includes too, with the -isystem and -idirafter
// directories that only those rules fill.
std::optional<std::string> find_system_header(ScanContext& context, std::string_view name);
std::optional<std::string> find_quoted_header(ScanContext& context, std::string_view name);
std::optional<std::string> find_asm_include(ScanContext& context, std::string_view name);
std::optional<std::string> find_fortran_include(ScanContext& context, std::string_view name);
std::optional<std::string> find_f77_include(ScanContext& context, std::string_view name);
std::optional<std::string> find_cobol_copy(ScanContext& context, std::string_view name);

// ---------------------------------------------------------------- compiler rules

// The found path of a name given in the file whose directory is given, or
// nothing: beside that file first, then in the lists of the classic lookup.
std::optional<std::string>
find_compiler_asm_include(ScanContext& context, std::string_view directory, std::string_view name);
std::optional<std::string> find_compiler_fortran_include(ScanContext& context,
                                                         std::string_view directory,
                                                         std::string_view name);
std::optional<std::string>
find_compiler_f77_include(ScanContext& context, std::string_view directory, std::string_view name);
// The found path of a copybook, in the library that OF or IN names (empty:
// none) first, or nothing.
std::optional<std::string> find_compiler_cobol_copy(ScanContext& context, std::string_view name,
                                                    std::string_view library);

// Whether a candidate path is a header; the C scanner answers from its memo.
using HeaderTest = std::function<bool(const std::string& candidate)>;
// The found path of a C quoted include, or nothing: beside each directory
// given (that of the file holding the include, then those of the files that
// led to it, innermost first), then in the directories of CFLAGS (-iquote,
// -I, -isystem), INCLUDE and those of -idirafter.
std::optional<std::string> find_compiler_quoted_header(ScanContext& context,
                                                       std::span<const std::string_view> beside,
                                                       std::string_view name,
                                                       const HeaderTest& exists);
// The found path of a forced include of CFLAGS, or nothing: in the project
// directory, where the compiler runs, then in the CFLAGS directories and
// INCLUDE, never beside the source.
std::optional<std::string> find_compiler_forced_include(ScanContext& context, std::string_view name,
                                                        const HeaderTest& exists);

} // namespace vesk
