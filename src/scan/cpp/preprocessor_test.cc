// The C preprocessing engine of the compiler rules: tokens, #define parsing,
// macro expansion with its bounds, and the values of #if expressions.
#include "scan/cpp/preprocessor.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk {
namespace {

// The macros of a test, given as the operands of #define lines.
class Scope : public MacroScope {
 public:
  // Takes the operands in list order through define(), so a later entry for the same name replaces
  // an earlier one. The work sits in define() because the ASSERT_ macros of gtest return from a
  // void function and cannot stand in a constructor.
  Scope(std::initializer_list<std::string_view> defines) {
    for (std::string_view operands : defines) {
      define(operands);
    }
  }
  void define(std::string_view operands) {
    std::optional<ParsedDefine> parsed = parse_define(operands);
    // A malformed operand ends this call only: the failure is recorded, the name stays undefined,
    // and the rest of the list is still defined.
    ASSERT_TRUE(parsed) << operands;
    // Only the definition is moved from, so the name is still whole for the key. An existing entry
    // is overwritten in place.
    macros_[parsed->name] = std::move(parsed->definition);
  }
  // The pointer leads into a map node. It stays good while the scope lives and the name is not
  // erased, and further define() calls do not move it; null means that the name is no macro.
  const MacroDefinition* find(const PpToken& identifier) const override {
    auto found = macros_.find(identifier.text);
    return found == macros_.end() ? nullptr : &found->second;
  }
  // The files that __has_include finds: "q:name" for a quoted include,
  // "s:name" for one in angle brackets.
  std::set<std::string, std::less<>> files;
  bool has_include(std::string_view name, bool system) const override {
    // The prefix keeps the two forms of include apart: with only "q:a.h" in the set, "a.h" in
    // quotes is found and <a.h> is not.
    return files.contains((system ? "s:" : "q:") + std::string(name));
  }

 private:
  // std::less<> lets find() look up a token's text without first making a std::string key of it.
  std::map<std::string, MacroDefinition, std::less<>> macros_;
};

// Each token as kind letter, ':' and text, a '_' before one with white space.
std::string describe(const std::vector<PpToken>& tokens) {
  std::string text;
  for (const PpToken& token : tokens) {
    if (!text.empty()) {
      text += ' ';
    }
    // The mark is set for the first token too, so "\ta" gives "_I:a" and a test can see leading
    // white space.
    if (token.space_before) {
      text += '_';
    }
    // The letter is picked by the numeric value of the kind: identifier, number, character
    // constant, string, punctuator, other. The enumerators must keep this order, or the expected
    // strings of the tests name the wrong kinds.
    text += "INCSPO"[static_cast<int>(token.kind)];
    text += ':';
    text += token.text;
  }
  return text;
}

// The token texts one blank apart, so that white space does not matter.
std::string words(const std::vector<PpToken>& tokens) {
  std::string text;
  for (const PpToken& token : tokens) {
    text += text.empty() ? "" : " ";
    text += token.text;
  }
  return text;
}

// No result of words() can equal this, since that would put blanks between the three tokens and
// give "< failed >". One string comparison can therefore check both the text and the failure.
constexpr const char* failed = "<failed>";

// The pieces joined (a + of literals and strings trips a false warning of GCC 12).
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) {
    text += piece;
  }
  return text;
}

// Compares tokens and not their spacing. With for_condition set, the expansion also works out
// "defined", as it does for #if.
std::string expanded_words(const Scope& scope, std::string_view line, bool for_condition = false) {
  std::optional<std::vector<PpToken>> tokens =
      expand_pp_tokens(tokenize_pp_line(line), scope, for_condition);
  return tokens ? words(*tokens) : failed;
}

// Unlike expanded_words(), this keeps the blanks that the expansion left, so it suits tests where
// white space counts, such as the text of a made string.
std::string expanded_spelling(const Scope& scope, std::string_view line) {
  std::optional<std::vector<PpToken>> tokens =
      expand_pp_tokens(tokenize_pp_line(line), scope, false);
  return tokens ? spell_pp_tokens(*tokens) : failed;
}

// ---------------------------------------------------------------- tokens

TEST(PpTokens, LineSplitsIntoCTokens) {
  struct Case {
    const char* line;
    const char* tokens;
  };
  // The longest token wins: "a+++b" is a, ++, +, b. A number takes a sign only after an exponent
  // letter, so "1e+2" is one token and "1x+2" is three. u8 is a prefix for strings but not for
  // characters, which makes "u8'a'" an identifier and a constant. A literal with no closing quote
  // becomes one token of kind O that runs to the end of the line.
  const Case cases[] = {
      {"a_1 $x y$2", "I:a_1 _I:$x _I:y$2"},
      {"12 0x1Fu 1.5e+3 .5 1..2 0x1p-3 1e+e+ 08 1.2.3", "N:12 _N:0x1Fu _N:1.5e+3 _N:.5 _N:1..2 "
                                                        "_N:0x1p-3 _N:1e+e+ _N:08 _N:1.2.3"},
      {"1+2 1e+2 1x+2", "N:1 P:+ N:2 _N:1e+2 _N:1x P:+ N:2"},
      {"'a' '\\'' L'\\n' u'x' U'y'", "C:'a' _C:'\\'' _C:L'\\n' _C:u'x' _C:U'y'"},
      {"\"s\\\"t\" L\"w\" u\"x\" U\"y\" u8\"z\"",
       "S:\"s\\\"t\" _S:L\"w\" _S:u\"x\" _S:U\"y\" _S:u8\"z\""},
      {"u8'a' Lx\"s\"", "I:u8 C:'a' _I:Lx S:\"s\""},
      {"<<= >>= ... .. -> ## # %:%: %:% <: :> <% %>",
       "P:<<= _P:>>= _P:... _P:. P:. _P:-> _P:## _P:# _P:%:%: _P:%: P:% _P:<: _P::> _P:<% _P:%>"},
      {"a+++b&&c||d!=e<=f", "I:a P:++ P:+ I:b P:&& I:c P:|| I:d P:!= I:e P:<= I:f"},
      {"@ \\ `\x80", "O:@ _O:\\ _O:` O:\x80"},
      {"\ta\f\vb\r c ", "_I:a _I:b _I:c"},
      {"x 'abc", "I:x _O:'abc"},
      {"x \"abc\\\" y", "I:x _O:\"abc\\\" y"},
      {"L'", "O:L'"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(describe(tokenize_pp_line(c.line)), c.tokens);
  }
}

TEST(PpTokens, SpellingPutsOneBlankWhereWhiteSpaceWas) {
  // Leading white space goes and each later run shrinks to one blank, while "sys/" and "x" stay
  // apart. This matters for names in angle brackets, which are spelled from their tokens.
  EXPECT_EQ(spell_pp_tokens(tokenize_pp_line("  <sys/ x .h>  a\t\tb")), "<sys/ x .h> a b");
  EXPECT_EQ(spell_pp_tokens({}), "");
}

// ---------------------------------------------------------------- #define

TEST(PpDefine, ObjectAndFunctionLikeDefinitions) {
  struct Case {
    const char* operands;
    const char* name;
    bool function_like;
    bool variadic;
    const char* parameters;  // comma-separated
    const char* replacement; // as describe() gives it
  };
  // Only a '(' that touches the name opens a parameter list: "F (a) a" is an object-like macro
  // whose replacement begins with '('. White space before the first replacement token is not kept,
  // so "X   1" gives "N:1" and not "_N:1". A bare ... is stored as the parameter __VA_ARGS__,
  // whereas "args..." is stored as args. In an object-like macro # is an ordinary token, which is
  // why "O #y" is accepted.
  const Case cases[] = {
      {"X", "X", false, false, "", ""},
      {"X   1 +  2  ", "X", false, false, "", "N:1 _P:+ _N:2"},
      {"F (a) a", "F", false, false, "", "P:( I:a P:) _I:a"},
      {"F(a) a", "F", true, false, "a", "I:a"},
      {"F() 1", "F", true, false, "", "N:1"},
      {"F( a , b )a+b", "F", true, false, "a,b", "I:a P:+ I:b"},
      {"F(...) __VA_ARGS__", "F", true, true, "__VA_ARGS__", "I:__VA_ARGS__"},
      {"F(a, ...) a", "F", true, true, "a,__VA_ARGS__", "I:a"},
      {"F(args...) args", "F", true, true, "args", "I:args"},
      {"F(a, rest ...) rest", "F", true, true, "a,rest", "I:rest"},
      {"F(x) #x a ## x", "F", true, false, "x", "P:# I:x _I:a _P:## _I:x"},
      {"O #y", "O", false, false, "", "P:# I:y"},
      {"A+1", "A", false, false, "", "P:+ N:1"},
      {"A\"s\"", "A", false, false, "", "S:\"s\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operands);
    std::optional<ParsedDefine> parsed = parse_define(c.operands);
    // The checks below dereference the result, so a failed parse has to end the test here.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, c.name);
    EXPECT_EQ(parsed->definition.function_like, c.function_like);
    EXPECT_EQ(parsed->definition.variadic, c.variadic);
    std::string parameters;
    // Joining the names with commas checks their number and order in one comparison.
    for (const std::string& parameter : parsed->definition.parameters) {
      parameters += (parameters.empty() ? "" : ",") + parameter;
    }
    EXPECT_EQ(parameters, c.parameters);
    EXPECT_EQ(describe(parsed->definition.replacement), c.replacement);
  }
}

TEST(PpDefine, MalformedDefinitionsDefineNothing) {
  // In turn these break the rules for the name, the parameter list and the operators. The name
  // must be an identifier other than "defined". Parameters must differ, and ... must come last. In
  // a function-like macro # needs a parameter after it, and ## may not stand at either end, in
  // object-like macros too. The digraphs %: and %:%: obey the same rules as # and ##.
  // "F(__VA_ARGS__, ...)" would have the same name twice, because ... adds it again.
  const char* cases[] = {"",
                         "   ",
                         "1X 2",
                         "\"x\" 1",
                         "defined 1",
                         "F(x,x) x",
                         "F(x,) x",
                         "F(,) 1",
                         "F(x y) x",
                         "F(..., x) x",
                         "F(x...y) 1",
                         "F(x",
                         "F(",
                         "F(1) 1",
                         "F(x) #y",
                         "F(x) x #",
                         "F(x) ## x",
                         "F(x) x ##",
                         "O ##",
                         "O ## a ##",
                         "F(a) %:b",
                         "F(a) a %:%:",
                         "F(__VA_ARGS__, ...) 1"};
  for (const char* operands : cases) {
    SCOPED_TRACE(operands);
    EXPECT_FALSE(parse_define(operands));
  }
}

TEST(PpDefine, CommandLineDefinitions) {
  struct Case {
    const char* text;
    const char* name;
    const char* replacement;
  };
  // The first '=' ends the macro's head and later ones belong to the value, so "N=a=b" defines N
  // as a=b; the blanks in the expected text come from words(). With no '=' the value is 1, but
  // with '=' and nothing after it the value is empty.
  const Case cases[] = {{"NAME", "NAME", "1"},      {"NAME=VALUE", "NAME", "VALUE"},
                        {"NAME=", "NAME", ""},      {"N=a=b", "N", "a = b"},
                        {"F(a)=a+1", "F", "a + 1"}, {"X=\"q s\"", "X", "\"q s\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<ParsedDefine> parsed = parse_command_define(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, c.name);
    EXPECT_EQ(words(parsed->definition.replacement), c.replacement);
  }
  // The head may carry a parameter list, and the result is then a real function-like macro.
  EXPECT_TRUE(parse_command_define("F(a)=a")->definition.function_like);
  EXPECT_FALSE(parse_command_define("1=2"));
  EXPECT_FALSE(parse_command_define(""));
}

// ---------------------------------------------------------------- expansion

// The examples of ISO C 6.10.3.5 that are about expansion.
TEST(PpExpansion, StandardExamples) {
  Scope example3{"x 2",   "f(a) f(x * (a))", "g f",     "z z[0]", "h g(~",         "m(a) a(w)",
                 "w 0,1", "t(a) a",          "p() int", "q(x) x", "r(x,y) x ## y", "str(x) # x"};
  // In t(t(g)(0) + t)(1) the argument is expanded first: t(g) gives g and then f, which takes (0)
  // and gives f(2 * (0)). The last t has no '(' after it inside the argument. When t's replacement
  // is scanned again, that t lies inside t's own expansion, so it is left alone although (1)
  // follows.
  EXPECT_EQ(expanded_words(example3, "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);"),
            words(tokenize_pp_line("f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);")));
  EXPECT_EQ(expanded_words(example3, "g(x+(3,4)-w) | h 5) & m (f)^m(m);"),
            words(tokenize_pp_line("f(2 * (2+(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))^m(0,1);")));
  // An empty operand of ## adds nothing: r(4,) gives 4, r(,5) gives 5, and r(,) gives no token at
  // all, which leaves the comma before the closing brace.
  EXPECT_EQ(expanded_words(example3, "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };"),
            words(tokenize_pp_line("int i[] = { 1, 23, 4, 5, };")));
  EXPECT_EQ(expanded_words(example3, "char c[2][6] = { str(hello), str() };"),
            words(tokenize_pp_line("char c[2][6] = { \"hello\", \"\" };")));

  Scope example4{"str(s) # s",
                 "xstr(s) str(s)",
                 "debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", x ## s, x ## t)",
                 "INCFILE(n) vers ## n",
                 "glue(a, b) a ## b",
                 "xglue(a, b) glue(a, b)",
                 "HIGHLOW \"hello\"",
                 "LOW LOW \", world\""};
  // Here s and t stand only next to # and ##, so the arguments go in as written: # s makes "1" and
  // x ## s makes x1.
  EXPECT_EQ(expanded_spelling(example4, "debug(1, 2);"),
            "printf(\"x\" \"1\" \"= %d, x\" \"2\" \"= %s\", x1, x2);");
  // Quotes and backslashes are escaped only inside literals: '\4' becomes '\\4' in the string, but
  // the bare backslash in @\n is copied as it is.
  EXPECT_EQ(
      expanded_words(example4, "fputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') == 0) "
                               "str(: @\\n), s);"),
      words(tokenize_pp_line(
          "fputs(\"strncmp(\\\"abc\\\\0d\\\", \\\"abc\\\", '\\\\4') == 0\" \": @\\n\", s);")));
  // xstr has no # of its own, so its argument is expanded before str sees it: INCFILE(2).h becomes
  // vers2.h, and that is what gets quoted.
  EXPECT_EQ(expanded_spelling(example4, "xstr(INCFILE(2).h)"), "\"vers2.h\"");
  // The operands are pasted unexpanded into HIGHLOW, which is then found as a macro on the rescan.
  EXPECT_EQ(expanded_spelling(example4, "glue(HIGH, LOW);"), "\"hello\";");
  // xglue expands its arguments first, so LOW becomes LOW ", world". The paste then joins HIGH to
  // that LOW only. The result is a new token HIGHLOW that expands to "hello", and ", world" is
  // left behind it.
  EXPECT_EQ(expanded_spelling(example4, "xglue(HIGH, LOW)"), "\"hello\" \", world\"");

  Scope example5{"t(x,y,z) x ## y ## z"};
  // Each position of the two ## is left empty once, alone and together with others: t(,4,5) gives
  // 45, t(10,,) gives 10, and t(,,) gives nothing.
  EXPECT_EQ(expanded_words(example5, "{ t(1,2,3), t(,4,5), t(6,,7), t(8,9,), t(10,,), t(,11,), "
                                     "t(,,12), t(,,) }"),
            "{ 123 , 45 , 67 , 89 , 10 , 11 , 12 , }");

  Scope example7{"debug(...) fprintf(stderr, __VA_ARGS__)", "showlist(...) puts(#__VA_ARGS__)",
                 "report(test, ...) ((test)?puts(#test): printf(__VA_ARGS__))"};
  EXPECT_EQ(expanded_spelling(example7, "debug(\"Flag\");"), "fprintf(stderr, \"Flag\");");
  EXPECT_EQ(expanded_spelling(example7, "debug(\"X = %d\\n\", x);"),
            "fprintf(stderr, \"X = %d\\n\", x);");
  // The variadic argument keeps its commas and the blanks around them when it is made a string, as
  // if it were one argument.
  EXPECT_EQ(expanded_spelling(example7, "showlist(The first, second, and third items.);"),
            "puts(\"The first, second, and third items.\");");
  EXPECT_EQ(expanded_spelling(example7, "report(x>y, \"x is %d but y is %d\", x, y);"),
            "((x>y)?puts(\"x>y\"): printf(\"x is %d but y is %d\", x, y));");
}

TEST(PpExpansion, RescanTakesTheRestOfTheLine) {
  Scope scope{"f(a) a*g", "g(a) f(a)", "F(x) [x]", "G F", "ID(x) x", "LP (", "E"};
  // f(2) gives 2*g, and this g takes (9) from beyond the replacement, giving f(9). That f is
  // expanded once more, to 9*g, because the call reached outside f's expansion. The C standard
  // leaves this choice open, so the test fixes the one made here. The last g has no '(' after it
  // and stays.
  EXPECT_EQ(expanded_words(scope, "f(2)(9)"), "2 * 9 * g");
  // G becomes F, which finds its arguments on the line after the replaced name, with or without a
  // blank before them.
  EXPECT_EQ(expanded_words(scope, "G(1) G (2)"), "[ 1 ] [ 2 ]");
  // Inside the argument F has nothing after it and is no call. It becomes one when ID's result is
  // scanned together with the (1) that follows.
  EXPECT_EQ(expanded_words(scope, "ID(F)(1)"), "[ 1 ]");
  // The name must be followed by '(' itself, not by a macro that gives one.
  EXPECT_EQ(expanded_words(scope, "F LP 1) F E (1) F + 1"), "F ( 1 ) F ( 1 ) F + 1");
}

TEST(PpExpansion, AMacroIsNeverExpandedInsideItsOwnExpansion) {
  Scope scope{"foo a foo",    "AA BB",     "BB AA", "z z[0]",   "ID(x) x",
              "ID2(x) ID(x)", "f(x) #x f", "A fid", "fid(x) x", "self(x) self(x+1)"};
  EXPECT_EQ(expanded_words(scope, "foo"), "a foo");
  // Each name goes round once: AA gives BB, which gives AA again, and that one is left alone. BB
  // comes back to BB in the same way.
  EXPECT_EQ(expanded_words(scope, "AA BB"), "AA BB");
  EXPECT_EQ(expanded_words(scope, "z"), "z [ 0 ]");
  EXPECT_EQ(expanded_words(scope, "self(1)"), "self ( 1 + 1 )");
  // A painted name stays painted through further arguments and rescans.
  EXPECT_EQ(expanded_words(scope, "ID2(foo)"), "a foo");
  // The f comes from f's own replacement, so it is no call even though its parentheses lie outside
  // that replacement. In "f(2)(9)" of the test above, f comes back by way of g's call and is
  // expanded.
  EXPECT_EQ(expanded_words(scope, "f(1)(2)(3)"), "\"1\" f ( 2 ) ( 3 )");
  // A becomes fid, which takes (A) from the line. The A in the parentheses was written there and
  // did not come from A's replacement, so it is expanded too and gives fid.
  EXPECT_EQ(expanded_words(scope, "A(A)"), "fid");
  // The tokens themselves are needed here, as words() does not show the painted flag.
  std::optional<std::vector<PpToken>> tokens =
      expand_pp_tokens(tokenize_pp_line("foo"), scope, false);
  ASSERT_TRUE(tokens);
  // The size must hold before the two tokens are indexed.
  ASSERT_EQ(tokens->size(), 2u);
  EXPECT_FALSE((*tokens)[0].painted);
  EXPECT_TRUE((*tokens)[1].painted);
  // The painted token given back in stays as it is.
  std::vector<PpToken> call = tokenize_pp_line("ID(");
  // The call is put together from tokens and not from text, since spelling them and splitting them
  // again would lose the paint and let foo expand a second time.
  call.insert(call.end(), tokens->begin(), tokens->end());
  call.push_back(tokenize_pp_line(")")[0]);
  EXPECT_EQ(words(*expand_pp_tokens(call, scope, false)), "a foo");
  EXPECT_EQ(words(*expand_pp_tokens(*tokens, scope, false)), "a foo");
}

TEST(PpExpansion, ArgumentsAreExpandedExceptNextToHashes) {
  Scope scope{"A 1",       "S(x) #x",          "XS(x) S(x)", "P(x) x ## 2", "XP(x) P(x)",
              "A2 pasted", "F(x) x #x x ## 2", "U(x) 0",     "G(x) x",      "FL F("};
  // S(A) quotes the argument as written, while XS(A) expands it to 1 before S quotes it. P(A)
  // pastes the name A to 2 and finds the macro A2. XP(A) hands 1 to P, which makes the number 12.
  EXPECT_EQ(expanded_words(scope, "S(A) XS(A) P(A) XP(A)"), "\"A\" \"1\" pasted 12");
  // One parameter is used in all three ways: expanded to 1, quoted as "A", and pasted into A2,
  // which then gives "pasted".
  EXPECT_EQ(expanded_words(scope, "F(A)"), "1 \"A\" pasted");
  // An argument that is not used is not expanded, so its faults do not count.
  EXPECT_EQ(expanded_words(scope, "U(G(1, 2))"), "0");
  // The inner call has too many arguments, and that fault fails the whole expansion. The call is
  // not left in the text.
  EXPECT_EQ(expanded_words(scope, "G(G(1, 2))"), failed);
  // An argument is expanded as if nothing followed it.
  EXPECT_EQ(expanded_words(scope, "G(FL 1)"), failed);
}

TEST(PpExpansion, ArgumentCounts) {
  Scope scope{"Z() z",
              "O(a) [a]",
              "T(a,b) [a|b]",
              "V(...) [__VA_ARGS__]",
              "W(a,...) [a|__VA_ARGS__]",
              "N(a, rest...) [a|rest]"};
  struct Case {
    const char* line;
    const char* expansion;
  };
  // Empty parentheses mean no argument for Z and one empty argument for O. For T they also mean
  // one empty argument, which is one too few, so T() fails while T(,) passes. Commas inside inner
  // parentheses do not separate arguments. The variadic argument may be left out with its comma,
  // as in W(1). A call that is opened and not closed fails, but a name with no '(' is only text.
  const Case cases[] = {
      {"Z() Z( )", "z z"},
      {"Z(1)", failed},
      {"O() O( ) O((a,b))", "[ ] [ ] [ ( a , b ) ]"},
      {"O(1,2)", failed},
      {"T(,) T(1,)", "[ | ] [ 1 | ]"},
      {"T() T(1)", failed},
      {"T(1,2,3)", failed},
      {"V() V(1) V(1, 2, 3) V(,)", "[ ] [ 1 ] [ 1 , 2 , 3 ] [ , ]"},
      {"W() W(1) W(1,2,3)", "[ | ] [ 1 | ] [ 1 | 2 , 3 ]"},
      {"N(1) N(1,2,3)", "[ 1 | ] [ 1 | 2 , 3 ]"},
      {"O(1", failed},
      {"O((1)", failed},
      {"O", "O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(expanded_words(scope, c.line), c.expansion);
  }
}

TEST(PpExpansion, CommaBeforeLeftOutVariadicArgumentIsDropped) {
  Scope scope{"E(fmt, ...) f(fmt, ## __VA_ARGS__)", "N(fmt, args...) f(fmt, ## args)",
              "V(...) x, ## __VA_ARGS__", "X 1"};
  // The comma goes only when the argument is left out altogether: E(a) drops it, while E(a,)
  // passes an empty argument and keeps it. After this comma ## does not paste, so the argument is
  // expanded as usual and X becomes 1.
  EXPECT_EQ(expanded_words(scope, "E(a) E(a,) E(a,b,c) E(a, X)"),
            "f ( a ) f ( a , ) f ( a , b , c ) f ( a , 1 )");
  EXPECT_EQ(expanded_words(scope, "N(a) N(a,b)"), "f ( a ) f ( a , b )");
  // With no named parameter, empty parentheses count as leaving the argument out, so V() loses the
  // comma.
  EXPECT_EQ(expanded_words(scope, "V() V(1)"), "x x , 1");
}

TEST(PpExpansion, Stringizing) {
  Scope scope{"S(x) #x", "D(x) %:x", "V(...) #__VA_ARGS__"};
  struct Case {
    const char* line;
    const char* spelling;
  };
  // White space at the ends goes and each run within becomes one blank. A single backslash at the
  // end is dropped, since it would escape the closing quote: S(a \) gives "a ". Two of them are
  // both kept, even with a blank between, because the blank does not split their count.
  const Case cases[] = {
      {"S( a   b\t c )", "\"a b c\""},
      {"S()", "\"\""},
      {"S(\"a\\n\" '\"' L'\\\\' x\\y)", "\"\\\"a\\\\n\\\" '\\\"' L'\\\\\\\\' x\\y\""},
      {"S(a \\)", "\"a \""},
      {"S(a \\ \\)", "\"a \\ \\\""},
      {"S(@ $)", "\"@ $\""},
      {"D(a+b)", "\"a+b\""},
      {"V(a, b ,c)", "\"a, b ,c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(expanded_spelling(scope, c.line), c.spelling);
  }
  // An unterminated literal takes the rest of the line, ')' included.
  EXPECT_EQ(expanded_words(scope, "S(x 'y)"), failed);
}

TEST(PpExpansion, Pasting) {
  Scope scope{"P(a,b) a ## b", "Q(a,b) a %:%: b",  "AB done",
              "OBJ x ## y",    "C(a) a ## 1 ## a", "TWO(a,b) a ## ## b"};
  struct Case {
    const char* line;
    const char* tokens; // as describe() gives them
  };
  // Only the tokens that touch ## are joined: P(a b,c d) gives a, bc, d. The result is scanned
  // again, so A and B make AB and then "done". Two ## in a row act as one. With an empty argument
  // C() still leaves its 1. Where no single token results, the second part is marked with white
  // space, so 1 and + cannot run together when spelled.
  const Case cases[] = {
      {"P(x,1)", "I:x1"},
      {"P(A,B)", "I:done"},
      {"P(0x,1F)", "N:0x1F"},
      {"P(1.,e) P(1e,+)", "N:1.e N:1e+"},
      {"P(<,<=) P(-,>) P(>>,=) P(%:,%:)", "P:<<= P:-> P:>>= P:%:%:"},
      {"P(L, \"s\") P(L, 'a') P(u8,\"s\")", "S:L\"s\" C:L'a' S:u8\"s\""},
      {"P(a,) P(,b) P(,)x", "I:a _I:b I:x"},
      {"P(a b,c d)", "I:a _I:bc _I:d"},
      {"Q(x,y) OBJ TWO(a,b)", "I:xy I:xy I:ab"},
      {"C(z) C()", "I:z1z _N:1"},
      // Spellings that make no one token stay two tokens.
      {"P(1,+) P(.,.) P(/,/) P(+,-)", "N:1 _P:+ P:. _P:. P:/ _P:/ P:+ _P:-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<std::vector<PpToken>> tokens =
        expand_pp_tokens(tokenize_pp_line(c.line), scope, false);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(describe(*tokens), c.tokens);
  }
}

TEST(PpExpansion, MadeTokensCarryNoNameId) {
  Scope scope{"P(a,b) a ## b", "S(x) #x"};
  std::vector<PpToken> tokens = tokenize_pp_line("P(x,y) S(z) x");
  for (PpToken& token : tokens) {
    // The number 7 only marks the tokens that came in. A pasted name or a made string is new, so
    // an id copied from one of its operands would point to the wrong name.
    token.name_id = 7;
  }
  std::optional<std::vector<PpToken>> expanded = expand_pp_tokens(tokens, scope, false);
  ASSERT_TRUE(expanded);
  // The tokens are xy, the string "z" and the x that no macro touched, and only the last keeps the
  // id it was given.
  ASSERT_EQ(expanded->size(), 3u);
  EXPECT_EQ((*expanded)[0].name_id, -1);
  EXPECT_EQ((*expanded)[1].name_id, -1);
  EXPECT_EQ((*expanded)[2].name_id, 7);
}

TEST(PpExpansion, FirstTokenOfAnArgumentTakesTheParameterWhiteSpace) {
  Scope scope{"STR(x) #x", "XSTR(x) STR(x)", "INC(name) XSTR(dir/name.h)", "W(x) <x>", "A a", "E"};
  // The blanks around foo belong to the call and not to the name. If they were kept, the result
  // would be "dir/ foo.h", and a computed include would look for another file.
  EXPECT_EQ(expanded_spelling(scope, "INC( foo )"), "\"dir/foo.h\"");
  EXPECT_EQ(expanded_spelling(scope, "W( stdio.h )"), "<stdio.h>");
  // A macro's own tokens keep theirs, as a directive's expansion does.
  EXPECT_EQ(expanded_spelling(scope, "XSTR(x A)"), "\"xa\"");
  // E leaves nothing, and y brings its own blank.
  EXPECT_EQ(expanded_spelling(scope, "XSTR(x E y)"), "\"x y\"");
  // The blank was before E and goes with it. The + touched E and has none of its own, so x and +
  // end up together.
  EXPECT_EQ(expanded_spelling(scope, "XSTR(x E+y)"), "\"x+y\"");
}

TEST(PpExpansion, DefinedBecomesANumberOnlyInConditions) {
  Scope scope{"X", "D defined(X)", "DD defined", "ISDEF(x) defined(x)", "FOO BAR", "ONE 1"};
  struct Case {
    const char* line;
    const char* condition;
  };
  // The operand of a written "defined" is not expanded, so defined(ONE) is 1. Through ISDEF it is
  // expanded first, as any argument: FOO turns into BAR, which is no macro, and gives 0, while ONE
  // turns into 1 and X into nothing, so no name is left and the expansion fails. A "defined" that
  // comes from a macro counts as well, as D and DD show.
  const Case cases[] = {
      {"defined X defined(X) defined ( X ) defined Y", "1 1 1 0"},
      {"defined(ONE) defined ONE", "1 1"},
      {"D DD X DD(Y)", "1 1 0"},
      {"ISDEF(FOO) ISDEF(Y)", "0 0"},
      {"ISDEF(ONE)", failed},
      {"ISDEF(X)", failed},
      {"defined", failed},
      {"defined(X", failed},
      {"defined()", failed},
      {"defined 1", failed},
      {"defined(X Y)", failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(expanded_words(scope, c.line, true), c.condition);
  }
  // Outside conditions "defined" is a plain identifier, so its operand is expanded like the rest:
  // ONE becomes 1, and the X inside D vanishes.
  EXPECT_EQ(expanded_words(scope, "defined ONE DD D"), "defined 1 defined defined ( )");
}

TEST(PpExpansion, BoundsEndRunawayExpansions) {
  Scope doubling{"X0 0"};
  // Each level names the one below twice, so X40 stands for 2^40 zeros and could not be written
  // out.
  for (int level = 1; level <= 40; ++level) {
    std::string previous = std::to_string(level - 1);
    doubling.define(joined({"X", std::to_string(level), " X", previous, "+X", previous}));
  }
  EXPECT_EQ(expanded_words(doubling, "X40"), failed);
  EXPECT_FALSE(evaluate_pp_condition(tokenize_pp_line("X40 == 0"), doubling));
  // This is the same shape inside the bound: 2^10 = 1,024 zeros are added up and compared with 0.
  EXPECT_EQ(evaluate_pp_condition(tokenize_pp_line("X10 == 0"), doubling), true);

  // Few replacements, each doubling the text through an argument: the bound
  // is on the text they make, 2^18 two-byte tokens pass and 2^20 do not.
  Scope arguments{"D(x) x x"};
  // Two levels make D(D(y)), which gives four y. Each further level is only one more call but
  // doubles the result.
  auto doubled = [&](int levels) {
    std::string nested = "y";
    for (int level = 0; level < levels; ++level) {
      nested = joined({"D(", nested, ")"});
    }
    return expand_pp_tokens(tokenize_pp_line(nested), arguments, false);
  };
  // The result is dereferenced on the next line, so a failure has to end the test first.
  ASSERT_TRUE(doubled(18));
  EXPECT_EQ(doubled(18)->size(), std::size_t{1} << 18);
  EXPECT_FALSE(doubled(20));
  // Written out this would be 2^30 tokens, so the bound must act while the text grows. A check at
  // the end would first have to hold them all.
  EXPECT_FALSE(doubled(30));

  // Many replacements that give nothing.
  Scope empty{"E",
              "E4 E E E E",
              "E16 E4 E4 E4 E4",
              "E64 E16 E16 E16 E16",
              "E256 E64 E64 E64 E64",
              "E1K E256 E256 E256 E256",
              "E4K E1K E1K E1K E1K",
              "E16K E4K E4K E4K E4K",
              "E64K E16K E16K E16K E16K",
              "E256K E64K E64K E64K E64K"};
  // Each name costs one replacement plus those of the four names it holds: 1, 5, 21, 85 and so on.
  // E64K takes 87,381, which is under the limit of 100,000.
  EXPECT_EQ(expanded_words(empty, "a E64K b"), "a b");
  // One level more takes 349,525 replacements. The output would still be empty, so it is the count
  // of replacements that stops this and not the size of the text.
  EXPECT_EQ(expanded_words(empty, "E256K"), failed);
}

// A chain of macros, each naming the next, and the last giving ending.
Scope chain(int length, std::string_view name_prefix, std::string_view call,
            std::string_view ending) {
  // The braces are needed: Scope has no default constructor, and {} calls the one that takes a
  // list, with an empty list.
  Scope scope{};
  // This makes all links but the last. For length 3, prefix A and no call text they are "A0 A1"
  // and "A1 A2", and the line after the loop adds "A2 7".
  for (int index = 0; index + 1 < length; ++index) {
    scope.define(joined({name_prefix, std::to_string(index), call, " ", name_prefix,
                         std::to_string(index + 1), call}));
  }
  // With "(x)" as call text the parameter list and the handed-on argument are the same text, so
  // ending can name x.
  scope.define(joined({name_prefix, std::to_string(length - 1), call, " ", ending}));
  return scope;
}

// The call name(name(...name(5)...)) nested levels deep.
std::string nested_calls(std::string_view name, int levels) {
  // Two levels of G give "G(G(5))".
  std::string text;
  for (int level = 0; level < levels; ++level) {
    text += name;
    text += '(';
  }
  text += '5';
  text.append(static_cast<std::size_t>(levels), ')');
  return text;
}

TEST(PpExpansion, DeepChainsNeedNoDeepStack) {
  // The names run from A0 to A100000, so starting from A1 leaves exactly 100,000 replacements and
  // starting from A0 makes one more.
  Scope objects = chain(100001, "A", "", "7");
  EXPECT_EQ(expanded_words(objects, "(A1)"), "( 7 )"); // 100,000 replacements
  EXPECT_EQ(expanded_words(objects, "A0"), failed);    // one too many
  EXPECT_EQ(expanded_words(chain(50000, "F", "(x)", "x"), "F0(1)"), "1");

  // Calls nested in arguments, each expanded before its caller's: what
  // counts is one replacement a level, not the levels within each argument.
  Scope nesting{"G(x) x"};
  EXPECT_EQ(expanded_words(nesting, nested_calls("G", 1000)), "5");
  EXPECT_EQ(expanded_words(nesting, nested_calls("G", 100000)), "5");
  // With one replacement for each level, this nest is just over the limit that the line above just
  // meets.
  EXPECT_EQ(expanded_words(nesting, nested_calls("G", 100001)), failed);
  EXPECT_EQ(evaluate_pp_condition(tokenize_pp_line(nested_calls("G", 730) + " == 5"), nesting),
            true);
  // The same nest where each call's name ends a replacement and its
  // arguments follow it.
  Scope aliased{"G(x) x", "H G"};
  // Here a level costs two replacements, H by G and then the call of G, or 2,000 in all.
  EXPECT_EQ(expanded_words(aliased, nested_calls("H", 1000)), "5");

  // Each level names its argument four times; the text grows to some
  // hundreds of kilobytes, and the value is the largest of the numbers.
  Scope larger{"M(a,b) (((a)>(b))?(a):(b))"};
  // The nest grows in the first argument, which the body names twice, so the 14 calls leave 2^14 =
  // 16,384 copies of the innermost 1. This local name hides the function chain() from here on.
  std::string chain = "1";
  for (int level = 2; level <= 15; ++level) {
    chain = joined({"M(", chain, ",", std::to_string(level), ")"});
  }
  EXPECT_EQ(evaluate_pp_condition(tokenize_pp_line(chain + " == 15"), larger), true);
}

TEST(PpExpansion, TextPastTheBoundIsNeverTokenized) {
  std::string huge(pp_expansion_byte_limit, '1');
  huge += "+1";
  // The text is two bytes over the limit and has no blanks that could be counted together.
  EXPECT_FALSE(tokenize_bounded_pp_line(huge));
  // Blanks and long runs of them are one byte of the text.
  std::string spaced = "1" + std::string(3 * pp_expansion_byte_limit, ' ') + "+ 1";
  // The raw line is more than three times the limit, but its long run of blanks counts as one
  // byte, so it is accepted.
  ASSERT_TRUE(tokenize_bounded_pp_line(spaced));
  EXPECT_EQ(tokenize_bounded_pp_line(spaced)->size(), 3u);

  // A definition past the bound keeps its name and parameters; using it fails.
  std::optional<ParsedDefine> object = parse_define("BIG " + huge);
  ASSERT_TRUE(object);
  EXPECT_TRUE(object->definition.oversized);
  // An empty replacement alone would look like a macro that is defined as nothing. Code that uses
  // a definition therefore has to look at oversized before it takes the replacement.
  EXPECT_TRUE(object->definition.replacement.empty());
  std::optional<ParsedDefine> function = parse_define("F(a, b) a " + huge);
  ASSERT_TRUE(function);
  EXPECT_TRUE(function->definition.oversized);
  EXPECT_EQ(function->definition.parameters, (std::vector<std::string>{"a", "b"}));
  Scope scope{"ONE 1"};
  scope.define("BIG " + huge);
  scope.define("F(a, b) a " + huge);
  // Keeps the three outcomes apart as "1", "0" and the failure marker, so that a failed evaluation
  // does not pass for a false one.
  auto value = [&](std::string_view expression) {
    std::optional<bool> result = evaluate_pp_condition(tokenize_pp_line(expression), scope);
    return result ? (*result ? "1" : "0") : failed;
  };
  // The operands of "defined" are not expanded, so neither macro is used and its size does not
  // matter.
  EXPECT_STREQ(value("defined BIG && defined(F)"), "1");
  EXPECT_STREQ(value("F == 0"), "1"); // not followed by (, F is no call
  EXPECT_STREQ(value("BIG"), failed);
  EXPECT_STREQ(value("F(1, 2)"), failed);
  // The whole line is expanded before anything is evaluated. The true left side of || therefore
  // comes too late to spare BIG.
  EXPECT_STREQ(value("ONE || BIG"), failed);
}

// ---------------------------------------------------------------- #if

enum Outcome { kFalse, kTrue, kFails };

// Runs tokenizing, expansion and evaluation together. Failure is an outcome of its own, so a
// faulty expression cannot pass as a false one.
void expect_conditions(const Scope& scope,
                       std::initializer_list<std::pair<const char*, Outcome>> cases) {
  for (const auto& [expression, outcome] : cases) {
    SCOPED_TRACE(expression);
    std::optional<bool> value = evaluate_pp_condition(tokenize_pp_line(expression), scope);
    EXPECT_EQ(value ? (*value ? kTrue : kFalse) : kFails, outcome);
  }
}

TEST(PpCondition, IntegerConstants) {
  // Values have 64 bits. A constant that does not fit the signed type becomes unsigned even
  // without a u, so 18446744073709551615 equals -1 once that is converted, and
  // -9223372036854775808 is the negation of an unsigned 2^63 and stays positive. From 2^64 on the
  // constant fails and does not wrap. Suffixes may come in either order, but the two letters of ll
  // must have the same case, so 1lL fails.
  expect_conditions(
      Scope{}, {{"0", kFalse},
                {"1", kTrue},
                {"0x1F == 31 && 0X1f == 31", kTrue},
                {"017 == 15 && 0 == 00", kTrue},
                {"0b101 == 5 && 0B11 == 3", kTrue},
                {"1u && 1U && 1l && 1L && 1ll && 1LL && 1ul && 1lu && 1uLL && 1LLu && 1Ull", kTrue},
                {"18446744073709551615 == -1", kTrue},
                {"9223372036854775808 > 0 && -9223372036854775807 - 1 < 0", kTrue},
                {"-9223372036854775808 < 0", kFalse},
                {"0xffffffffffffffff > 0", kTrue},
                {"18446744073709551616", kFails},
                {"0x10000000000000000", kFails},
                {"08", kFails},
                {"0b2", kFails},
                {"0x", kFails},
                {"0b", kFails},
                {"1lL", kFails},
                {"1uu", kFails},
                {"1lul", kFails},
                {"1i", kFails},
                {"1.0", kFails},
                {"1e3", kFails},
                {"0x1p3", kFails},
                {".5", kFails},
                {"1x", kFails}});
}

TEST(PpCondition, CharacterConstants) {
  // Plain constants are signed, so '\377' is -1. More characters shift in by bytes: 'ab' is 97 *
  // 256 + 98 = 24930, and only the last four count. An octal escape takes at most three digits, so
  // '\1234' is \123 and then '4', or 0x5334. A wide constant keeps its last character only, and
  // u'...' keeps 16 bits, which makes U+1F600 its low surrogate 0xDE00. "u8'a'" fails because it
  // splits into a name and a constant.
  expect_conditions(Scope{}, {{"'a' == 97", kTrue},
                              {"'\\377' < 0 && '\\xff' == -1 && '\\777' == -1", kTrue},
                              {"'\\0' == 0 && '\\n' == 10 && '\\t' == 9 && '\\\\' == 92", kTrue},
                              {"'\\'' == 39 && '\\\"' == 34 && '\\?' == 63 && '\\a' == 7", kTrue},
                              {"'\\b' == 8 && '\\f' == 12 && '\\v' == 11 && '\\r' == 13", kTrue},
                              {"'\\e' == 27 && '\\E' == 27 && '\\q' == 'q'", kTrue},
                              {"'ab' == 24930 && '\\x41\\x42' == 0x4142", kTrue},
                              {"'\\377\\377\\377\\377' == -1 && 'abcde' == 0x62636465", kTrue},
                              {"'\\1234' == 0x5334 && '\\0377' == 0x1f37", kTrue},
                              {"'\xc3\xa9' == 0xC3A9 && '\\u00e9' == 0xC3A9", kTrue},
                              {"'\\u0024' == 36 && '\\u0060' == 96", kTrue},
                              {"L'\\377' == 255 && L'\\xffffffff' == -1 && L'ab' == 'b'", kTrue},
                              {"L'\xc3\xa9' == 0xe9 && L'\\U0001F600' == 0x1F600", kTrue},
                              {"u'\\xffff' == 65535 && u'\\U0001F600' == 0xDE00", kTrue},
                              {"U'\\xffffffff' > 0 && u'\\x10000' == 0", kTrue},
                              {"''", kFails},
                              {"L''", kFails},
                              {"'\\x'", kFails},
                              {"'\\u00'", kFails},
                              {"'\\u0041'", kFails},
                              {"'\\ud800'", kFails},
                              {"L'\xff'", kFails},
                              {"'a", kFails},
                              {"u8'a'", kFails}});
}

TEST(PpCondition, OperatorsAndConversions) {
  // One unsigned operand makes the operation unsigned, so -1 < 0u is false. For ?: the branch not
  // taken counts too: (1 ? -1 : 0u) is the largest value and not -1. A comma takes the type of its
  // right side only, and a comparison gives a signed result whatever it compares. Signed overflow
  // wraps, also for the smallest value divided by -1, which would trap on some machines if it were
  // done directly.
  expect_conditions(Scope{}, {{"1 + 2 * 3 == 7 && (1 + 2) * 3 == 9", kTrue},
                              {"7 / 2 == 3 && 7 % 3 == 1 && -7 / 2 == -3 && -7 % 2 == -1", kTrue},
                              {"10 - 4 - 3 == 3 && 2 - -2 == 4 && + + 1 && - - 1", kTrue},
                              {"~0 == -1 && !0 == 1 && !5 == 0 && !-1 == 0", kTrue},
                              {"1 << 3 == 8 && 256 >> 4 == 16 && 1 < 2 < 3", kTrue},
                              {"(5 & 3) == 1 && (5 | 3) == 7 && (5 ^ 3) == 6", kTrue},
                              {"1 == 1 == 1 && 2 != 3 && 3 >= 3 && 3 <= 2 == 0", kTrue},
                              {"1 ? 2 : 3 ? 4 : 5", kTrue},
                              {"0 ? 0 : 1 ? 2 : 3", kTrue},
                              {"1 ? 0 : 1 ? 2 : 3", kFalse},
                              {"1 ? 2, 3 : 4", kTrue},
                              {"1, 0", kFalse},
                              {"0, 1", kTrue},
                              {"1 ? 2 : 3, 0", kFalse},
                              {"-1 < 0u", kFalse},
                              {"-1 > 0u && -1u == 18446744073709551615u", kTrue},
                              {"(1 ? -1 : 0u) > 0 && (0 ? 0u : -1) > 0", kTrue},
                              {"(1, 0u) - 1 > 0 && (0u, 0) - 1 < 0", kTrue},
                              {"7u / -2 == 0 && 0x8000000000000000 / -1 == 0", kTrue},
                              {"-1 / 2 == 0 && -1 % 2 == -1", kTrue},
                              {"(1 < 0u) + 0u - 1 > 0 && (1 < 2) - 2 < 0", kTrue},
                              {"0x7fffffffffffffff + 1 < 0", kTrue},
                              {"(-9223372036854775807 - 1) / -1 < 0", kTrue},
                              {"(-9223372036854775807 - 1) % -1 == 0", kTrue},
                              {"-(-9223372036854775807 - 1) < 0", kTrue}});
}

// Each expression holds two neighbouring levels (or one level twice) where
// the other grouping gives the other truth value.
TEST(PpCondition, EachLevelBindsTighterThanTheNextAndGroupsItsWay) {
  // For example 1 << 1 + 1 is 1 << 2 = 4, where the other grouping gives 3, and 2 == 2 < 3 is 2 ==
  // 1, so 0, where the other gives 1. Among equals, 8 / 4 / 2 groups from the left and gives 1,
  // not 4, while ?: groups from the right.
  expect_conditions(Scope{}, {{"(!0 * 2) == 2", kTrue},
                              {"(1 + 2 * 3) == 7", kTrue},
                              {"(1 << 1 + 1) == 4", kTrue},
                              {"(1 < 2 << 1) == 1", kTrue},
                              {"(2 == 2 < 3) == 0", kTrue},
                              {"(2 & 2 == 2) == 0", kTrue},
                              {"(1 ^ 1 & 0) == 1", kTrue},
                              {"(1 | 1 ^ 1) == 1", kTrue},
                              {"(0 && 0 | 1) == 0", kTrue},
                              {"(1 || 1 && 0) == 1", kTrue},
                              {"(1 || 0 ? 0 : 1) == 0", kTrue},
                              {"(1 ? 2 : 3, 4) == 4", kTrue},
                              {"(8 / 4 / 2) == 1 && (2 == 2 == 1) == 1", kTrue},
                              {"(1 ? 0 : 1 ? 1 : 1) == 0", kTrue},
                              {"(0 ? 1 : 0 ? 1 : 0) == 0 && (1 ? 0 ? 1 : 0 : 1) == 0", kTrue}});
}

TEST(PpCondition, ShiftsPastTheWidthOrNegative) {
  // A negative count shifts the other way: 4 << -1 is 2 and -8 >> -1 is -16. From 64 on no bits
  // are left but the sign, so -1 >> 64 stays -1 and 1 >> 64 is 0. The smallest signed count has no
  // positive counterpart and must still act as a huge one. An unsigned count is not negative: read
  // as -1, 18446744073709551615u would shift left and give 2, which is true.
  expect_conditions(Scope{}, {{"1 << 63 < 0 && 1u << 63 > 0", kTrue},
                              {"1 << 64", kFalse},
                              {"1 << 100", kFalse},
                              {"1 >> 64", kFalse},
                              {"-1 >> 64 == -1 && -1 >> 1 == -1 && -8 >> 1 == -4", kTrue},
                              {"-1u >> 63 == 1 && -1u >> 64 == 0", kTrue},
                              {"1 << -1", kFalse},
                              {"4 << -1 == 2 && -8 >> -1 == -16 && 8 >> -2 == 32", kTrue},
                              {"1 << (-9223372036854775807 - 1)", kFalse},
                              {"1 >> 18446744073709551615u", kFalse},
                              {"(1u << 63 >> 70) == 0", kTrue}});
}

TEST(PpCondition, DivisionByZeroFailsOnlyWhereEvaluated) {
  // Only &&, || and ?: can leave an operand out, so 0 * (1 / 0) still fails. In 0 && 1 || 1 / 0
  // the && skips only its own right side; its result is 0, and || then has to evaluate the
  // division. Skipping must also hold through parentheses, commas and inner conditionals, as in 0
  // ? (1 / 0, 1) : 1.
  expect_conditions(Scope{}, {{"1 / 0", kFails},
                              {"5 % 0", kFails},
                              {"0 * (1 / 0)", kFails},
                              {"1 / 0 && 0", kFails},
                              {"0 && 1 / 0", kFalse},
                              {"0 && 1 % 0", kFalse},
                              {"1 || 1 / 0", kTrue},
                              {"2 || 1 / 0 || 1", kTrue},
                              {"0 ? 1 / 0 : 1", kTrue},
                              {"1 ? 1 : 1 / 0", kTrue},
                              {"1 ? 0 ? 1 / 0 : 2 : 3", kTrue},
                              {"0 ? (1 / 0, 1) : 1", kTrue},
                              {"(0 && 1 / 0) + 1", kTrue},
                              {"0 && 1 || 1 / 0", kFails},
                              {"0 || 1 ? 1 : 1 / 0", kTrue},
                              {"defined X || 1 / 0", kFails},
                              {"0 && (-9223372036854775807 - 1) / -1", kFalse}});
}

TEST(PpCondition, SyntaxErrorsFail) {
  // Unlike a division by zero, a syntax error counts in a skipped operand too: 0 && 1.0 fails. ++
  // and -- are single tokens and no operators here, so 2 -- 1 fails where 2 - -1 would not. An
  // empty expression is an error and not false, and so is ?: without its middle operand.
  expect_conditions(Scope{}, {{"", kFails},
                              {"()", kFails},
                              {"(", kFails},
                              {")", kFails},
                              {"(1", kFails},
                              {"1)", kFails},
                              {"-", kFails},
                              {"1 +", kFails},
                              {"~", kFails},
                              {"1 2", kFails},
                              {"(1)(2)", kFails},
                              {"1 ? 2", kFails},
                              {"1 : 2", kFails},
                              {"1 ?: 2", kFails},
                              {"1 ? 2 : 3 : 4", kFails},
                              {"(1 ? 2) : 3", kFails},
                              {",1", kFails},
                              {"1,", kFails},
                              {"1 = 1", kFails},
                              {"1 += 1", kFails},
                              {"1 ++ 1", kFails},
                              {"2 -- 1", kFails},
                              {"\"s\"", kFails},
                              {"@", kFails},
                              {"#", kFails},
                              {"1 ## 2", kFails},
                              {"0 <: 1", kFails},
                              {"1 %> 2", kFails},
                              {"sizeof(int)", kFails},
                              {"0 && 1.0", kFails},
                              {"1 ; 2", kFails},
                              {"a.b", kFails},
                              {"\\ x", kFails},
                              {"(((((1)))))", kTrue}});
}

TEST(PpCondition, IdentifiersLeftAfterExpansionAreZero) {
  Scope scope{"ONE 1",         "ZERO 0",  "EMPTY",  "F(a, b) ((a) + (b))", "G(x) x",
              "SELF SELF + 1", "FN(x) x", "AND &&", "DEF defined(ONE)",    "ISDEF(x) defined(x)",
              "LONG 100000L"};
  // SELF expands to SELF + 1, whose painted SELF then counts as 0, so the value is 1. FN with no
  // '(' is no call and counts as 0 as well, and so does "true", as in C. EMPTY leaves no
  // expression at all and fails, but EMPTY 1 is simply 1. ISDEF(ONE + 1) turns into defined(1 + 1)
  // and fails the whole line, although the other parts are valid.
  expect_conditions(scope, {{"ONE", kTrue},
                            {"ZERO", kFalse},
                            {"UNDEFINED", kFalse},
                            {"true", kFalse},
                            {"false == 0 && !true", kTrue},
                            {"F(ONE, 2) == 3 && G(F(1, G(ONE))) == 2", kTrue},
                            {"SELF == 1", kTrue},
                            {"FN", kFalse},
                            {"FN + 1", kTrue},
                            {"ONE AND ONE", kTrue},
                            {"defined ONE && defined(EMPTY) && !defined UNDEFINED", kTrue},
                            {"defined(F) && defined SELF", kTrue},
                            {"DEF && ISDEF(ONE + 1) == 0 && ISDEF(UNDEFINED) == 0", kFails},
                            {"DEF && ISDEF(UNDEFINED) == 0", kTrue},
                            {"ISDEF(EMPTY)", kFails},
                            {"LONG > 99999", kTrue},
                            {"EMPTY", kFails},
                            {"EMPTY 1", kTrue},
                            {"F(1)", kFails},
                            {"F(1, 2", kFails},
                            {"ISDEF(ONE)", kFails},
                            {"defined", kFails},
                            {"defined(ONE", kFails},
                            {"defined()", kFails},
                            {"defined 1", kFails}});
}

TEST(PpCondition, HasIncludeAsksTheScopeForTheWrittenName) {
  Scope scope{"NAME \"a.h\"", "HAS(x) __has_include(x)", "ISDEF(x) defined(x)"};
  // b.h is given only under sys/ and only for angle brackets, so neither the bare name nor the
  // quoted form may find it.
  scope.files = {"q:a.h", "s:sys/b.h", "s:c d.h"};
  // The operand is taken as written: NAME would expand to "a.h" and still fails, while HAS("a.h")
  // works because the argument already is the file name. The blank in <c d.h> is part of the name.
  // __has_include counts as defined although the scope holds no such macro, but used without an
  // operand it fails and does not become 0.
  expect_conditions(scope, {{"__has_include(\"a.h\")", kTrue},
                            {"__has_include ( \"a.h\" )", kTrue},
                            {"__has_include(<a.h>)", kFalse},
                            {"__has_include(\"sys/b.h\")", kFalse},
                            {"__has_include(<sys/b.h>) && !__has_include(\"b.h\")", kTrue},
                            {"__has_include(<c d.h>)", kTrue},
                            {"HAS(\"a.h\") + HAS(<sys/b.h>) == 2", kTrue},
                            {"defined __has_include && defined(__has_include)", kTrue},
                            {"__has_include", kFails},
                            {"__has_include(NAME)", kFails},
                            {"__has_include(a.h)", kFails},
                            {"__has_include(\"a.h\"", kFails},
                            {"__has_include(<a.h)", kFails},
                            {"__has_include(L\"a.h\")", kFails},
                            {"ISDEF(__has_include)", kTrue}});
}

TEST(PpCondition, DeepNestingNeedsNoDeepStack) {
  std::string expression;
  for (int level = 0; level < 100000; ++level) {
    // The parenthesis after each minus keeps two of them from joining into --, which would be a
    // syntax error. The 50,000 negations are an even number and leave 1.
    expression += level % 2 == 0 ? "(" : "-(";
  }
  expression += "1";
  expression += std::string(100000, ')');
  EXPECT_EQ(evaluate_pp_condition(tokenize_pp_line(expression), Scope{}), true);
  // An even number of ! gives back the truth value of the operand, here 0, so losing a single one
  // would turn the result to true.
  std::string unary(100000, '!');
  EXPECT_EQ(evaluate_pp_condition(tokenize_pp_line(unary + "0"), Scope{}), false);
  std::string chain;
  // Because ?: groups from the right, every step opens a conditional inside the last branch of the
  // one before. All the conditions are 0, so the value is the 1 at the very end.
  for (int index = 0; index < 50000; ++index) {
    chain += "0 ? 1 : ";
  }
  chain += "1";
  EXPECT_EQ(evaluate_pp_condition(tokenize_pp_line(chain), Scope{}), true);
}

} // namespace
} // namespace vesk
