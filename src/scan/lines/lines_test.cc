// The line languages' statements as each rule set reads them: the classic
// patterns, the line preparations and the compiler rules' statement forms.
#include "scan/lines/lines.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace vesk {
namespace {

TEST(Statements, PatternsTakeTheNameUpToABlankOrDelimiter) {
  struct Case {
    const char* line;
    const Pattern* pattern;
    bool matches;
    const char* name;
  };
  const Case cases[] = {
      {"#include \"defs.h\"", &c_quoted_pattern, true, "defs.h"},
      {"  #include<stdio.h>", &c_system_pattern, true, "stdio.h"},
      {"#include < stdio.h >", &c_system_pattern, true, "stdio.h"},
      {"#include \"c:\\x.h\"", &c_quoted_pattern, false, ""},
      {"#includes \"a.h\"", &c_quoted_pattern, false, ""},
      {"#INCLUDE \"a.h\"", &c_quoted_pattern, false, ""},
      {"# include \"a.h\"", &c_quoted_pattern, false, ""},
      {"#include \"a.h\" /* x */", &c_quoted_pattern, true, "a.h"},
      {"INCLUDE <MACROS.INC>", &asm_pattern, true, ""},
      {"INCLUDE", &asm_pattern, true, ""},
      {"INCLUDELIB LIBC", &asm_pattern, false, ""},
      {"$INCLUDE : 'COMMON.INC'", &fortran_pattern, true, "COMMON.INC"},
      {"      INCLUDE 'DEFS.INC'", &f77_pattern, true, "DEFS.INC"},
      {"      INCLUDE \"DEFS.INC\"", &f77_pattern, false, ""},
      {" COPY CUSTREC.", &cobol_pattern, true, "CUSTREC."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string name;
    bool matched = match_statement(c.line, *c.pattern, name);
    EXPECT_EQ(matched, c.matches);
    if (matched) {
      EXPECT_EQ(name, c.name);
    }
  }
}

// The C scanner's include match gives the patterns' answers and names, on
// lines made of the keyword (whole, cut short or extended) and the characters
// that the patterns treat apart: blanks, delimiters and name characters.
TEST(Statements, CIncludeMatchAnswersAsThePatterns) {
  const char* starts[] = {"#include", "  #include", "#includ", "#includes", "\t#include"};
  const char tail[] = {' ', '\t', '<', '>', '"', '\'', '(', ':', 'a', '.'};
  std::mt19937 random(11);
  for (int round = 0; round < 50000; ++round) {
    std::string line = starts[random() % std::size(starts)];
    for (int length = static_cast<int>(random() % 9); length > 0; --length) {
      line.push_back(tail[random() % std::size(tail)]);
    }
    for (const Pattern* pattern : {&c_quoted_pattern, &c_system_pattern}) {
      std::string expected_name;
      std::string name;
      bool expected = match_statement(line, *pattern, expected_name);
      char opening = pattern == &c_system_pattern ? '<' : '"';
      ASSERT_EQ(match_c_include(line, opening, name), expected) << line;
      if (expected) {
        ASSERT_EQ(name, expected_name) << line;
      }
    }
  }
}

TEST(LineScanners, PreparationsCutCommentsAndColumns) {
  std::string out;
  cut_asm_comment(out, "include macros.inc ; common");
  EXPECT_EQ(out, "include macros.inc ");
  prepare_fortran_line(out, "C $INCLUDE: 'X'");
  EXPECT_EQ(out, "");
  prepare_fortran_line(out, " C");
  EXPECT_EQ(out, " C");
  prepare_cobol_line(out, "000100 COPY custrec.");
  EXPECT_EQ(out, " COPY custrec.");
  prepare_cobol_line(out, "000100*COPY custrec.");
  EXPECT_EQ(out, "");
  prepare_cobol_line(out, "000100");
  EXPECT_EQ(out, "");
}

// The statements that the rules find in a file's text, each as
// "line:name", with "@library" when it names one.
std::vector<std::string> statements_of(const LineRules& rules, std::string_view text) {
  StatementReader reader(rules, text);
  std::vector<std::string> found;
  while (std::optional<IncludeStatement> statement = reader.next()) {
    std::string shown = std::to_string(statement->line_number) + ":" + statement->name;
    if (!statement->library.empty()) {
      shown += "@" + statement->library;
    }
    found.push_back(shown);
  }
  return found;
}

TEST(LineStatements, CompilerRulesReadStatementsAsTheCompilersDo) {
  using Found = std::vector<std::string>;
  const std::string past_column_72 = "       COPY" + std::string(61, ' ') + "CUST0010\n";
  struct Case {
    const LineRules* rules;
    std::string text;
    Found statements;
  };
  const Case cases[] = {
      // Assembler: a bare name up to white space, quotes and angle brackets taken whole.
      {&compiler_asm_rules, "\tinclude Macros.inc ; common\n", {"1:Macros.inc"}},
      {&compiler_asm_rules,
       "INCLUDE 'ID_VL.EQU'\nINCLUDE \"a b.inc\"\n",
       {"1:ID_VL.EQU", "2:a b.inc"}},
      {&compiler_asm_rules, "include <macros.inc>\nINCLUDE<x.inc>\n", {"1:macros.inc", "2:x.inc"}},
      {&compiler_asm_rules, "%include \"x.inc\"\n  %INCLUDE 'y.inc'\n", {"1:x.inc", "2:y.inc"}},
      {&compiler_asm_rules, "INCLUDE c:\\masm\\x.inc\n", {"1:c:\\masm\\x.inc"}},
      {&compiler_asm_rules,
       "INCLUDE 'open.inc ; the quote never closes\nINCLUDE\n",
       {"1:open.inc", "2:"}},
      {&compiler_asm_rules,
       "INCLUDELIB LIBC\nlabel INCLUDE x\n; INCLUDE x\n% include x\n%includex\n",
       {}},
      // Fortran $INCLUDE: the metacommand form only, the name taken whole.
      {&compiler_fortran_rules,
       "$include : 'Common.Inc'\n$INCLUDE:'c:\\for\\x.inc'\n",
       {"1:Common.Inc", "2:c:\\for\\x.inc"}},
      {&compiler_fortran_rules,
       "C $INCLUDE:'x'\n$INCLUDE 'x'\n$INCLUDE:\"x\"\n      INCLUDE 'x'\n",
       {}},
      // Fortran 77 INCLUDE: either quote.
      {&compiler_f77_rules,
       "      include 'Defs.inc'\n      INCLUDE \"defs.inc\"\n",
       {"1:Defs.inc", "2:defs.inc"}},
      {&compiler_f77_rules, "      INCLUDE defs.inc\nc     INCLUDE 'x'\n$INCLUDE:'x'\n", {}},
      // COBOL: the period ends the statement; quoted names whole; OF and IN name a library.
      {&compiler_cobol_rules,
       "000100 COPY custrec.\n       COPY 'Cust Rec'.\n       COPY A.B.\n",
       {"1:custrec", "2:Cust Rec", "3:A.B"}},
      {&compiler_cobol_rules,
       "       copy X of LIB.\n       COPY Y IN \"my lib\" SUPPRESS.\n",
       {"1:X@LIB", "2:Y@my lib"}},
      {&compiler_cobol_rules,
       "       COPY X REPLACING ==A. B== BY ==C==\n           ==D== BY ==E==.\n       COPY Y.\n",
       {"1:X", "3:Y"}},
      // A statement that goes on over lines; blank and comment lines do not count.
      {&compiler_cobol_rules, "       COPY\n\n      * COPY NOT.\n           NEXT.\n", {"4:NEXT"}},
      {&compiler_cobol_rules, "       COPY W\n             OF\n             LIBD.\n", {"1:W@LIBD"}},
      {&compiler_cobol_rules, past_column_72 + "           NEXT.\n", {"2:NEXT"}},
      // Anywhere in a line, but not inside literals, pseudo-text or inline comments.
      {&compiler_cobol_rules, "       01 A PIC X. COPY Z. COPY Z2.\n", {"1:Z", "1:Z2"}},
      {&compiler_cobol_rules,
       "       DISPLAY 'COPY X' X\"COPY\". *> COPY Y.\n       REPLACE ==COPY X.== BY ==Y==.\n",
       {}},
      {&compiler_cobol_rules, "000100*COPY X.\n000100COPY X.\n       COPY-FILE.\n", {}},
      // Tabs go to stops of 8 columns; the program text ends at column 72.
      {&compiler_cobol_rules, "\tCOPY TABBED.\n000600\tCOPY T2.\n", {"1:TABBED", "2:T2"}},
      {&compiler_cobol_rules, std::string(61, ' ') + "COPY LONGCOPYBOOK1.\n", {"1:LONGCO"}},
      // At the end of the file an open statement is given as it stands.
      {&compiler_cobol_rules, "       COPY\n", {"1:"}},
      // EXEC SQL INCLUDE names a copybook, but not the precompiler's SQLCA or SQLDA.
      {&compiler_cobol_rules,
       "       EXEC SQL INCLUDE CUSTREC END-EXEC.\n       exec sql\n\n      * x\n"
       "           include 'Cust Rec'\n       end-exec\n",
       {"1:CUSTREC", "5:Cust Rec"}},
      {&compiler_cobol_rules,
       "       EXEC SQL INCLUDE SQLCA END-EXEC.\n       EXEC SQL INCLUDE sqlda END-EXEC\n"
       "       EXEC SQL SELECT A INTO :B FROM T END-EXEC.\n       EXEC SQL\n",
       {}},
      {&compiler_cobol_rules, "       EXEC SQL INCLUDE A END-EXEC COPY B.\n", {"1:A", "1:B"}},
      {&compiler_cobol_rules,
       "       EXEC SQL INCLUDE A. EXEC SQL INCLUDE LAST\n",
       {"1:A", "1:LAST"}},
      {&compiler_cobol_rules, "       EXEC SQL INCLUDE END-EXEC.\n", {"1:"}},
      {&classic_cobol_rules, "       EXEC SQL INCLUDE CUSTREC END-EXEC.\n", {}},
      // The classic rules: one pattern at the start of an upper-cased line.
      {&classic_cobol_rules, "000100 COPY custrec. COPY other.\n", {"1:CUSTREC."}},
      {&classic_asm_rules, "INCLUDE 'x.inc'\n", {"1:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(statements_of(*c.rules, c.text), c.statements);
  }
}

} // namespace
} // namespace vesk
