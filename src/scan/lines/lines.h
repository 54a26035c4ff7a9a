// The line languages: assembler, Fortran, Fortran 77 and COBOL, under both
// rule sets. A language's rules are three parts: how a line is prepared
// (line_preparations.cc), how its include statements are read (the classic
// patterns in classic_statements.cc, the compiler rules' readers in
// compiler_statements.cc) and how the names they give are looked up (every
// lookup sits in scan/lookups.cc). The scan loop (line_scan.cc) runs any set
// of them.
#pragma once

#include "scan/classic_patterns.h"
#include "scan/shared.h"

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// ---------------------------------------------------------------- statements

// An include statement of a line-scanned language as read: the name it gives
// (empty when it gives none), the library that a COBOL COPY names with OF or
// IN (else empty), and the number of the line that holds the name.
struct IncludeStatement {
  std::string name;
  std::string library;
  int line_number = 0;
};

// How far a statement that goes on past its line has been read: a COBOL COPY
// before its ending period, waiting for its name, for what follows the name,
// for the library after OF or IN, or for the period; an EXEC SQL INCLUDE
// after EXEC, after EXEC SQL, waiting for its name, or for its END-EXEC, and
// one that names the precompiler's own SQLCA or SQLDA, waiting for END-EXEC.
enum class StatementStage {
  kNone,
  kName,
  kAfterName,
  kLibrary,
  kRest,
  kExec,
  kExecSql,
  kSqlName,
  kSqlRest,
  kSqlOwn,
};
// True in the stages where a statement that names a file has begun: one that
// the end of its file leaves open is given as it stands.
inline bool holds_statement(StatementStage stage) {
  return stage != StatementStage::kNone && stage != StatementStage::kExec &&
         stage != StatementStage::kExecSql && stage != StatementStage::kSqlOwn;
}

// Where the reading of one file stands: the prepared line, the position in
// it, and the statement that has begun but not ended, which carries over to
// the next line.
struct ReadPosition {
  std::string_view line;
  int line_number = 0;
  std::size_t at = 0;
  StatementStage stage = StatementStage::kNone;
  bool in_pseudo_text = false; // between a COBOL "==" and the next
  IncludeStatement open;
};

// ---------------------------------------------------------------- rules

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

extern const LineRules classic_asm_rules, classic_fortran_rules, classic_f77_rules,
    classic_cobol_rules;
extern const LineRules compiler_asm_rules, compiler_fortran_rules, compiler_f77_rules,
    compiler_cobol_rules;

// ---------------------------------------------------------------- preparations

// Both rule sets: an assembler line is cut at its first ';'; a Fortran
// comment line (a '"', 'C' or 'c' in column 1) is emptied; a COBOL line is
// kept from column 7 on when column 7 is blank, else emptied, as is a line
// shorter than 7 columns.
void cut_asm_comment(std::string& output, std::string_view input);
void prepare_fortran_line(std::string& output, std::string_view input);
void prepare_cobol_line(std::string& output, std::string_view input);
// The compiler rules' preparation of a COBOL line in the fixed reference
// format: tabs expanded to stops of 8 columns, then as prepare_cobol_line,
// keeping the text only up to column 72.
void prepare_cobol_reference_line(std::string& output, std::string_view input);
// The classic rules' preparations: as above, then converted to upper case.
void prepare_classic_asm_line(std::string& output, std::string_view input);
void prepare_classic_fortran_line(std::string& output, std::string_view input);
void prepare_classic_cobol_line(std::string& output, std::string_view input);

// ---------------------------------------------------------------- classic statements

extern const Pattern asm_pattern;
extern const Pattern fortran_pattern;
extern const Pattern f77_pattern;
extern const Pattern cobol_pattern;

// ---------------------------------------------------------------- compiler statements

// The statement forms of the compiler rules. Keywords match in any case and
// names keep the case they are written in.
std::optional<IncludeStatement> read_asm_include(ReadPosition& position);
std::optional<IncludeStatement> read_fortran_include(ReadPosition& position);
std::optional<IncludeStatement> read_f77_include(ReadPosition& position);
std::optional<IncludeStatement> read_cobol_copy(ReadPosition& position);

// ---------------------------------------------------------------- scanning

// The include statements of one file, in order, read under a language's
// rules: each line is prepared, then read for the statements it completes.
class StatementReader {
 public:
  StatementReader(const LineRules& rules, std::string_view bytes);
  // The next statement, or nothing at the end of the file. A statement still
  // open at the end of the file is given as it stands.
  std::optional<IncludeStatement> next();

 private:
  const LineRules& rules_;
  LineSplitter lines_;
  std::string raw_;
  std::string prepared_;
  bool line_read_ = true; // no statement is left in the current line
  ReadPosition position_;
};

// Scans a source of a line-scanned language and the files it includes.
void scan_line_file(const LineRules& rules, ScanContext& context, int source_index,
                    const std::string& path);

} // namespace vesk
