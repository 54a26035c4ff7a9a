// The parts of a line-scanned language's rules: how a line is prepared, how
// its include statements are read, and how the names they give are looked up.
// The scan loop (line_scanners.cc) runs any set of them; the compiler rules'
// readers sit in compiler_statements.cc, every lookup in lookups.cc.
#pragma once

#include "scan/scan.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

using Preparation = void (*)(std::string& output, std::string_view input);
// Reads on from the position in its line: the next statement that the line
// completes, with the position moved past it, or nothing when the rest of the
// line completes none.
using StatementRead = std::optional<IncludeStatement> (*)(ReadPosition& position);
// The path of the file that a statement names, or nothing; directory is the
// directory of the file that holds the statement.
using LineLookup = std::optional<std::string> (*)(ScanContext& context, std::string_view directory,
                                                  const IncludeStatement& statement);

struct LineRules {
  Preparation prepare;
  StatementRead read;
  LineLookup lookup;
};

// The statement forms of the compiler rules. Keywords match in any case and
// names keep the case they are written in.
std::optional<IncludeStatement> read_asm_include(ReadPosition& position);
std::optional<IncludeStatement> read_fortran_include(ReadPosition& position);
std::optional<IncludeStatement> read_f77_include(ReadPosition& position);
std::optional<IncludeStatement> read_cobol_copy(ReadPosition& position);

} // namespace vesk
