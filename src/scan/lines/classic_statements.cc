// The line languages under the classic rules: the line prepared, then
// converted to upper case; one pattern matched at the start of the line, so
// one line holds at most one statement; the name looked up alone, whatever
// file holds the statement.
#include "scan/lines/lines.h"
#include "scan/lookups.h"

namespace vesk {

const Pattern asm_pattern = {"INCLUDE", "*"};
const Pattern fortran_pattern = {"$INCLUDE", ":", "'", "*", "'"};
const Pattern f77_pattern = {"INCLUDE", "'", "*", "'"};
const Pattern cobol_pattern = {"COPY", "*"};

namespace {

template <const Pattern& pattern>
std::optional<IncludeStatement> read_pattern(ReadPosition& position) {
  if (position.at >= position.line.size()) {
    return std::nullopt;
  }
  position.at = position.line.size();
  std::string name;
  if (!match_statement(position.line, pattern, name)) {
    return std::nullopt;
  }
  return IncludeStatement{std::move(name), std::string(), position.line_number};
}

template <std::optional<std::string> (*find)(ScanContext&, std::string_view)>
std::optional<std::string> find_by_name(ScanContext& context, std::string_view /*directory*/,
                                        const IncludeStatement& statement) {
  return find(context, statement.name);
}

} // namespace

const LineRules classic_asm_rules{prepare_classic_asm_line, read_pattern<asm_pattern>,
                                  find_by_name<find_asm_include>};
const LineRules classic_fortran_rules{prepare_classic_fortran_line, read_pattern<fortran_pattern>,
                                      find_by_name<find_fortran_include>};
const LineRules classic_f77_rules{prepare_classic_fortran_line, read_pattern<f77_pattern>,
                                  find_by_name<find_f77_include>};
const LineRules classic_cobol_rules{prepare_classic_cobol_line, read_pattern<cobol_pattern>,
                                    find_by_name<find_cobol_copy>};

} // namespace vesk
