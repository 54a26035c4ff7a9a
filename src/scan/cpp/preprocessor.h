// The C preprocessor's own work under the compiler rules: the tokens of a
// directive line, macro definitions, macro expansion with rescanning, and the
// value of an #if expression. Nothing here reads a file or prints: the scanner
// hands in a logical line (splices joined, comments removed) and the macros in
// force, and says what went wrong where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum class PpTokenKind : std::uint8_t {
  kIdentifier,
  kNumber,     // a preprocessing number: 12, 0x1Fu, 1.5e+3, 08
  kCharacter,  // 'a', L'\n'
  kString,     // "text", L"text"
  kPunctuator, // the longest C punctuator at that point: <<= ## # ... && etc.
  kOther,      // any other single byte (a stray '\', '@', a byte >= 0x80)
};

struct PpToken {
  PpTokenKind kind = PpTokenKind::kOther;
  bool space_before = false; // white space came before it on the line
  // Set by expansion on an identifier that names a macro being expanded when
  // it was met: it is never expanded again (ISO C 6.10.3.4p2).
  bool painted = false;
  // Free for the caller (the scanner keeps a name id of identifiers here); the
  // engine copies it along with the token and never reads it. A token that the
  // engine makes (the result of ##, the string of #, the 1 or 0 of defined) has
  // -1, so a pasted identifier is known by its text alone.
  int name_id = -1;
  std::string text;
};

// The tokens of a logical line. White space (blanks, tabs, form feeds,
// vertical tabs, carriage returns) only sets space_before of the next token.
// Identifiers may hold '$'; a literal may have the prefix L, u or U, and a
// string also u8. A ' or " without its closing quote makes the rest of the
// line one kOther token.
std::vector<PpToken> tokenize_pp_line(std::string_view text);
// The same, or nothing when the tokens spell to more than
// pp_expansion_byte_limit bytes; the tokens are made only when they do not.
std::optional<std::vector<PpToken>> tokenize_bounded_pp_line(std::string_view text);

struct MacroDefinition {
  bool function_like = false;
  bool variadic = false; // the last parameter is "..." (__VA_ARGS__)
  // "__VA_ARGS__" last when variadic, or the name of a named variadic
  // parameter ("args" of "args...").
  std::vector<std::string> parameters;
  std::vector<PpToken> replacement; // space_before of the first is false
  // The replacement is longer than an expansion may become: it is not kept,
  // and any expansion of the macro fails.
  bool oversized = false;
};

struct ParsedDefine {
  std::string name;
  MacroDefinition definition;
};
// The operands of "#define" (the text after the directive name): a
// function-like macro when '(' follows the name with no white space between.
// Nothing when the name is missing, not an identifier or "defined", the
// parameter list is malformed, ## begins or ends the replacement, or a # of a
// function-like macro is not followed by a parameter (the directive is then
// ignored, as it defines nothing). A definition whose tokens spell to more
// than pp_expansion_byte_limit bytes is oversized: its name and parameters
// are read, its replacement is neither kept nor checked.
std::optional<ParsedDefine> parse_define(std::string_view operands);
// A -D option's text without the "-D": "NAME" defines NAME as 1,
// "NAME=VALUE" as VALUE, "NAME=" as nothing, "F(a)=a" a function-like macro.
std::optional<ParsedDefine> parse_command_define(std::string_view text);

// The macros in force at a point of the scan.
class MacroScope {
 public:
  virtual ~MacroScope() = default;
  // The definition of the identifier token, or nullptr when it names no macro.
  // Called for every identifier that could expand and for the operand of
  // defined; within one call of the engine the same name gets the same answer,
  // and a definition stays in place.
  virtual const MacroDefinition* find(const PpToken& identifier) const = 0;
  // Whether an include of the name, in quotes or (system) in angle brackets,
  // made at this point would find a file: the value of __has_include. A
  // scope that reads no files finds none.
  virtual bool has_include(std::string_view /*name*/, bool /*system*/) const { return false; }
};

// Bounds of one expansion: past them it does not end (#define X1 X0+X0 ...
// #define X40 X39+X39 grows to 2^40 tokens) and the text cannot be evaluated.
// The replacements are the macro names replaced; the bytes are the spelled
// length (each token and one blank where white space comes before it) of
// the text that the line has become, the line itself included. A line or a
// definition longer than that is not kept as tokens at all.
constexpr std::size_t pp_replacement_limit = 100000;
constexpr std::size_t pp_expansion_byte_limit = 1 << 20;

// The tokens with every macro expanded as C does (object-like and
// function-like, arguments fully expanded before substitution except next to
// # and ##, # makes a string literal, ## pastes, the result rescanned with the
// rest of the line, a macro never expanded inside its own expansion). A
// function-like macro name not followed by '(' stays as it is; one called with
// the wrong number of arguments, or whose argument list is not closed on the
// line, stays as it is too and makes the expansion fail (nullopt). With
// for_condition, "defined NAME" and "defined ( NAME )" become the number 1 or
// 0 before their NAME can be expanded, also where a macro gave the defined
// (__has_include counts as defined), and so do __has_include("name") and
// __has_include(<name>), as the scope answers (any other operand fails);
// inside an argument that is being expanded, defined is a plain identifier
// (the argument's NAME is expanded first, as the compilers do). Nothing
// (nullopt) when the expansion passes a bound.
//
// A token keeps the white space written before it (so the first token of a
// replacement has none), except that the first token of a substituted
// argument takes that of the parameter it replaces: the spacing of a
// compiler's expansion inside a directive, which a computed <...> include and
// a # string show.
std::optional<std::vector<PpToken>> expand_pp_tokens(const std::vector<PpToken>& tokens,
                                                     const MacroScope& scope, bool for_condition);

// The value of an #if or #elif expression (the tokens after the directive
// name, not yet expanded): true or false, or nothing when it cannot be
// evaluated (bad syntax, division or remainder by zero in an evaluated
// operand, a bad constant, an expansion past a bound, an empty expression).
// Integer and character constants, defined, every unary, binary, logical and
// ?: operator with C's precedence, in intmax_t/uintmax_t arithmetic with C's
// usual conversions; identifiers left after expansion are 0.
std::optional<bool> evaluate_pp_condition(const std::vector<PpToken>& tokens,
                                          const MacroScope& scope);

// The tokens written out as text, one blank where space_before is set (and
// none before the first), as a computed include is read again.
std::string spell_pp_tokens(const std::vector<PpToken>& tokens);

} // namespace vesk
