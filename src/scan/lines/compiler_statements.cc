// The include statements of the compiler rules, read as the assemblers and
// compilers read them. Keywords match in any case; a name keeps the case it
// is written in, since file names match without regard to case anyway.
//
// A name in quotes (or, for the assembler, in angle brackets) is taken whole,
// up to its closing character; lacking one, up to the end of the line. An
// assembler INCLUDE (or NASM's %include) also takes a bare name, up to white
// space. Fortran keeps the $INCLUDE:'name' form; Fortran 77 takes a name in
// single or double quotes.
//
// A COBOL COPY runs from the word COPY to its ending period (a '.' followed by
// a blank or the end of the line), over as many lines as it needs, blank and
// comment lines left out; it may stand anywhere in a line, outside literals,
// pseudo-text (== ... ==) and inline comments (*> ...). Its name is the word
// or literal after COPY, then OF or IN may name a library; what else it holds
// (SUPPRESS, REPLACING and its operands) is passed over.
//
// EXEC SQL INCLUDE NAME END-EXEC, the words in any case and over as many
// lines as it takes, names a copybook as COPY NAME does, as the SQL
// precompilers read it; SQLCA and SQLDA are the precompiler's own and name
// none. A separator period ends it too.
//
// At the end, each language's compiler rules join its reader to its line
// preparation and to its lookup in scan/lookups.cc.
#include "scan/lines/lines.h"
#include "scan/lookups.h"
#include "text/text.h"

namespace vesk {

namespace {

// The end of the keyword (given in upper case) when the line holds it at the
// position as a whole word, in any case: white space, a delimiter or the end
// of the line follows it. Nothing otherwise.
std::optional<std::size_t> keyword_end(std::string_view line, std::size_t at,
                                       std::string_view keyword) {
  if (line.size() - at < keyword.size() ||
      !equals_ignoring_case(line.substr(at, keyword.size()), keyword)) {
    return std::nullopt;
  }
  std::size_t end = at + keyword.size();
  if (end < line.size() && !is_blank(static_cast<unsigned char>(line[end])) &&
      !is_delimiter(static_cast<unsigned char>(line[end]))) {
    return std::nullopt;
  }
  return end;
}

// The text after the opening character at the position, up to the closing
// character; without one, up to the end of the line with trailing white space
// dropped. The position moves past what was taken.
std::string_view enclosed_text(std::string_view line, std::size_t& at, char close) {
  std::size_t start = at + 1;
  std::size_t end = line.find(close, start);
  if (end == std::string_view::npos) {
    at = line.size();
    end = line.size();
    while (end > start && is_blank(static_cast<unsigned char>(line[end - 1]))) {
      --end;
    }
  } else {
    at = end + 1;
  }
  return line.substr(start, end - start);
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

// A one-line statement form reads its line once, from its start: true the
// first time, false once the line has been read.
bool take_line(ReadPosition& position) {
  if (position.at >= position.line.size()) {
    return false;
  }
  position.at = position.line.size();
  return true;
}

// The statement whose keyword ends at the position, when a name in one of the
// quotes follows (after white space); nothing otherwise.
std::optional<IncludeStatement> quoted_statement(const ReadPosition& position, std::size_t at,
                                                 std::string_view quotes) {
  std::string_view line = position.line;
  at = skip_blanks_at(line, at);
  if (at >= line.size() || quotes.find(line[at]) == std::string_view::npos) {
    return std::nullopt;
  }
  IncludeStatement statement;
  statement.name = enclosed_text(line, at, line[at]);
  statement.line_number = position.line_number;
  return statement;
}

} // namespace

std::optional<IncludeStatement> read_asm_include(ReadPosition& position) {
  if (!take_line(position)) {
    return std::nullopt;
  }
  std::string_view line = position.line;
  std::size_t at = skip_blanks_at(line, 0);
  std::optional<std::size_t> end = keyword_end(line, at, "INCLUDE");
  if (!end) {
    end = keyword_end(line, at, "%INCLUDE");
  }
  if (!end) {
    return std::nullopt;
  }
  at = skip_blanks_at(line, *end);
  IncludeStatement statement;
  statement.line_number = position.line_number;
  if (at < line.size() && (is_quote(line[at]) || line[at] == '<')) {
    statement.name = enclosed_text(line, at, line[at] == '<' ? '>' : line[at]);
  } else {
    std::size_t name_end = at;
    while (name_end < line.size() && !is_blank(static_cast<unsigned char>(line[name_end]))) {
      ++name_end;
    }
    statement.name = line.substr(at, name_end - at);
  }
  return statement;
}

std::optional<IncludeStatement> read_fortran_include(ReadPosition& position) {
  if (!take_line(position)) {
    return std::nullopt;
  }
  std::string_view line = position.line;
  std::optional<std::size_t> end = keyword_end(line, skip_blanks_at(line, 0), "$INCLUDE");
  if (!end) {
    return std::nullopt;
  }
  std::size_t at = skip_blanks_at(line, *end);
  if (at >= line.size() || line[at] != ':') {
    return std::nullopt;
  }
  return quoted_statement(position, at + 1, "'");
}

std::optional<IncludeStatement> read_f77_include(ReadPosition& position) {
  if (!take_line(position)) {
    return std::nullopt;
  }
  std::string_view line = position.line;
  std::optional<std::size_t> end = keyword_end(line, skip_blanks_at(line, 0), "INCLUDE");
  if (!end) {
    return std::nullopt;
  }
  return quoted_statement(position, *end, "'\"");
}

namespace {

bool is_cobol_separator(char c) {
  return is_blank(static_cast<unsigned char>(c)) || c == ',' || c == ';';
}

// A period that ends a sentence: one followed by white space or the end of
// the line. A period inside a word ("A.B") does not.
bool is_separator_period(std::string_view line, std::size_t at) {
  return line[at] == '.' &&
         (at + 1 >= line.size() || is_blank(static_cast<unsigned char>(line[at + 1])));
}

// The word at the position, up to a separator or a separator period; a
// literal that it runs into (X"41") is part of it.
std::string_view cobol_word(std::string_view line, std::size_t& at) {
  std::size_t start = at;
  while (at < line.size() && !is_cobol_separator(line[at]) && !is_separator_period(line, at)) {
    if (is_quote(line[at])) {
      enclosed_text(line, at, line[at]);
    } else {
      ++at;
    }
  }
  return line.substr(start, at - start);
}

// The keyword, written in any case, and no literal.
bool is_keyword(std::string_view token, bool literal, std::string_view upper) {
  return !literal && equals_ignoring_case(token, upper);
}

// Moves a COPY or EXEC SQL INCLUDE statement on by one word or literal; the
// statement that it completes, if any.
std::optional<IncludeStatement> take_cobol_token(ReadPosition& position, std::string_view token,
                                                 bool literal) {
  switch (position.stage) {
  case StatementStage::kNone:
    if (is_keyword(token, literal, "COPY") || is_keyword(token, literal, "EXEC")) {
      position.stage =
          is_keyword(token, literal, "COPY") ? StatementStage::kName : StatementStage::kExec;
      position.open = IncludeStatement{};
      position.open.line_number = position.line_number;
    }
    break;
  case StatementStage::kExec:
    position.stage =
        is_keyword(token, literal, "SQL") ? StatementStage::kExecSql : StatementStage::kNone;
    break;
  case StatementStage::kExecSql:
    position.stage =
        is_keyword(token, literal, "INCLUDE") ? StatementStage::kSqlName : StatementStage::kNone;
    break;
  case StatementStage::kSqlName:
    if (is_keyword(token, literal, "END-EXEC")) {
      position.stage = StatementStage::kNone;
      return std::move(position.open);
    }
    position.open.name.assign(token);
    position.open.line_number = position.line_number;
    position.stage = is_keyword(token, literal, "SQLCA") || is_keyword(token, literal, "SQLDA")
                         ? StatementStage::kSqlOwn
                         : StatementStage::kSqlRest;
    break;
  case StatementStage::kSqlRest:
  case StatementStage::kSqlOwn:
    if (is_keyword(token, literal, "END-EXEC")) {
      bool own = position.stage == StatementStage::kSqlOwn;
      position.stage = StatementStage::kNone;
      if (!own) {
        return std::move(position.open);
      }
    }
    break;
  case StatementStage::kName:
    position.open.name.assign(token);
    position.open.line_number = position.line_number;
    position.stage = StatementStage::kAfterName;
    break;
  case StatementStage::kAfterName:
    position.stage =
        !literal && (equals_ignoring_case(token, "OF") || equals_ignoring_case(token, "IN"))
            ? StatementStage::kLibrary
            : StatementStage::kRest;
    break;
  case StatementStage::kLibrary:
    position.open.library.assign(token);
    position.stage = StatementStage::kRest;
    break;
  case StatementStage::kRest:
    break;
  }
  return std::nullopt;
}

} // namespace

std::optional<IncludeStatement> read_cobol_copy(ReadPosition& position) {
  std::string_view line = position.line;
  std::size_t& at = position.at;
  while (at < line.size()) {
    if (position.in_pseudo_text) {
      std::size_t end = line.find("==", at);
      at = end == std::string_view::npos ? line.size() : end + 2;
      position.in_pseudo_text = end == std::string_view::npos;
      continue;
    }
    if (is_cobol_separator(line[at])) {
      ++at;
    } else if (line.compare(at, 2, "*>") == 0) {
      at = line.size();
    } else if (line.compare(at, 2, "==") == 0) {
      at += 2;
      position.in_pseudo_text = true;
      if (holds_statement(position.stage) && position.stage != StatementStage::kSqlName &&
          position.stage != StatementStage::kSqlRest) {
        position.stage = StatementStage::kRest;
      }
    } else if (is_separator_period(line, at)) {
      ++at;
      StatementStage stage = position.stage;
      position.stage = StatementStage::kNone;
      if (holds_statement(stage)) {
        return std::move(position.open);
      }
    } else {
      bool literal = is_quote(line[at]);
      std::string_view token = literal ? enclosed_text(line, at, line[at]) : cobol_word(line, at);
      if (std::optional<IncludeStatement> statement = take_cobol_token(position, token, literal)) {
        return statement;
      }
    }
  }
  return std::nullopt;
}

namespace {

// The compiler rules' lookups: by the name and the directory of the file
// that holds the statement; COBOL's by the name and its library.
template <std::optional<std::string> (*find)(ScanContext&, std::string_view, std::string_view)>
std::optional<std::string> find_beside(ScanContext& context, std::string_view directory,
                                       const IncludeStatement& statement) {
  return find(context, directory, statement.name);
}

std::optional<std::string> find_in_library(ScanContext& context, std::string_view /*directory*/,
                                           const IncludeStatement& statement) {
  return find_compiler_cobol_copy(context, statement.name, statement.library);
}

} // namespace

const LineRules compiler_asm_rules{cut_asm_comment, read_asm_include,
                                   find_beside<find_compiler_asm_include>};
const LineRules compiler_fortran_rules{prepare_fortran_line, read_fortran_include,
                                       find_beside<find_compiler_fortran_include>};
const LineRules compiler_f77_rules{prepare_fortran_line, read_f77_include,
                                   find_beside<find_compiler_f77_include>};
const LineRules compiler_cobol_rules{prepare_cobol_reference_line, read_cobol_copy,
                                     find_in_library};

} // namespace vesk
