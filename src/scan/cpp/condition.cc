// The value of an #if expression (ISO C 6.10.1), as the common compilers for
// x86-64 compute it: 64-bit intmax_t and uintmax_t with wrap-around, a
// plain char signed, wchar_t a signed 32-bit int. One table holds the
// operators: spelling, precedence, associativity, which operand goes
// unevaluated, and how the value is made. The parse reads only the table, by
// precedence with explicit stacks, so no nesting deepens the machine's stack.
// A division by zero fails only where the operand is evaluated: not on the
// right of a && whose left is 0, of a || whose left is not, or in the branch
// of ?: not taken. The comma operator is accepted everywhere.
#include "scan/cpp/expander.h"
#include "text/text.h"

#include <initializer_list>
#include <limits>

namespace vesk {
namespace {

struct PpValue {
  std::uint64_t bits = 0;
  bool is_unsigned = false;
};

bool is_zero(PpValue value) { return value.bits == 0; }
bool is_negative(PpValue value) {
  return !value.is_unsigned && static_cast<std::int64_t>(value.bits) < 0;
}
PpValue signed_value(std::int64_t value) { return {static_cast<std::uint64_t>(value), false}; }
PpValue truth(bool value) { return {value ? 1u : 0u, false}; }

int hex_digit_value(unsigned char c) {
  if (is_digit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// u, l, ll in either order, each letter in either case but ll not mixed.
bool is_integer_suffix(std::string_view suffix, bool& is_unsigned) {
  auto take_unsigned = [&] {
    if (!suffix.empty() && (suffix[0] == 'u' || suffix[0] == 'U')) {
      suffix.remove_prefix(1);
      is_unsigned = true;
    }
  };
  take_unsigned();
  bool had_unsigned = is_unsigned;
  if (suffix.starts_with("ll") || suffix.starts_with("LL")) {
    suffix.remove_prefix(2);
  } else if (suffix.starts_with("l") || suffix.starts_with("L")) {
    suffix.remove_prefix(1);
  }
  if (!had_unsigned) {
    take_unsigned();
  }
  return suffix.empty();
}

// An integer constant: decimal, octal, hex or binary, with its suffix. A
// value past intmax_t is unsigned; one past uintmax_t, a floating constant or
// a bad suffix has no value.
std::optional<PpValue> integer_value(std::string_view text) {
  unsigned base = 10;
  std::size_t pos = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    pos = 2;
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    pos = 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  std::size_t digits_begin = pos;
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    int digit = hex_digit_value(static_cast<unsigned char>(text[pos]));
    if (digit < 0 || static_cast<unsigned>(digit) >= base) {
      break;
    }
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(digit)) / base) {
      return std::nullopt;
    }
    value = value * base + static_cast<unsigned>(digit);
  }
  if (pos == digits_begin && base != 8) {
    return std::nullopt;
  }
  PpValue result{value, false};
  if (!is_integer_suffix(text.substr(pos), result.is_unsigned)) {
    return std::nullopt;
  }
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    result.is_unsigned = true;
  }
  return result;
}

// The type of a character constant, from its prefix.
struct CharType {
  unsigned width; // bits of one character
  bool is_unsigned;
  bool wide;
};

// The characters of a constant as far as its value needs them.
struct CharUnits {
  std::size_t count = 0;
  std::uint32_t last = 0;
  std::uint32_t packed = 0; // of a plain constant: each character a byte, in turn
  void push_back(std::uint32_t unit) {
    ++count;
    last = unit;
    packed = packed << 8 | (unit & 0xFF);
  }
  void insert(std::initializer_list<std::uint32_t> units) {
    for (std::uint32_t unit : units) {
      push_back(unit);
    }
  }
};

bool is_valid_universal(std::uint32_t code) {
  if (code < 0xA0) {
    return code == 0x24 || code == 0x40 || code == 0x60;
  }
  return (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
}

// One code point of UTF-8 text at pos, or nothing when the bytes are not UTF-8.
std::optional<std::uint32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  unsigned char lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) {
    return lead;
  }
  std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || lead > 0xF4 || pos + extra > text.size()) {
    return std::nullopt;
  }
  std::uint32_t code = lead & (0x3F >> extra);
  for (std::size_t index = 0; index < extra; ++index) {
    unsigned char c = static_cast<unsigned char>(text[pos++]);
    if ((c & 0xC0) != 0x80) {
      return std::nullopt;
    }
    code = (code << 6) | (c & 0x3F);
  }
  constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return code;
}

// Appends a code point as the characters of its type: UTF-8 bytes for a
// plain constant, UTF-16 units for u, one unit otherwise.
void append_code_point(std::uint32_t code, CharType type, CharUnits& units) {
  if (!type.wide) {
    if (code < 0x80) {
      units.push_back(code);
    } else if (code < 0x800) {
      units.insert({0xC0 | code >> 6, 0x80 | (code & 0x3F)});
    } else if (code < 0x10000) {
      units.insert({0xE0 | code >> 12, 0x80 | (code >> 6 & 0x3F), 0x80 | (code & 0x3F)});
    } else {
      units.insert({0xF0 | code >> 18, 0x80 | (code >> 12 & 0x3F), 0x80 | (code >> 6 & 0x3F),
                    0x80 | (code & 0x3F)});
    }
  } else if (type.width == 16 && code >= 0x10000) {
    units.insert({0xD800 | (code - 0x10000) >> 10, 0xDC00 | (code & 0x3FF)});
  } else {
    units.push_back(code);
  }
}

// The escape sequence after the backslash at pos as characters of the type.
bool append_escape(std::string_view body, std::size_t& pos, CharType type, CharUnits& units) {
  std::uint32_t mask = type.width == 32 ? 0xFFFFFFFFu : (1u << type.width) - 1;
  unsigned char c = static_cast<unsigned char>(body[pos++]);
  if (c >= '0' && c <= '7') {
    std::uint32_t value = c - '0';
    for (int count = 1; count < 3 && pos < body.size() && body[pos] >= '0' && body[pos] <= '7';
         ++count) {
      value = value * 8 + static_cast<std::uint32_t>(body[pos++] - '0');
    }
    units.push_back(value & mask);
    return true;
  }
  if (c == 'x') {
    std::uint32_t value = 0;
    std::size_t begin = pos;
    for (; pos < body.size() && hex_digit_value(static_cast<unsigned char>(body[pos])) >= 0;
         ++pos) {
      value = value << 4 | static_cast<std::uint32_t>(hex_digit_value(body[pos]));
    }
    units.push_back(value & mask);
    return pos > begin;
  }
  if (c == 'u' || c == 'U') {
    std::size_t length = c == 'u' ? 4 : 8;
    std::uint32_t code = 0;
    for (std::size_t index = 0; index < length; ++index, ++pos) {
      int digit = pos < body.size() ? hex_digit_value(static_cast<unsigned char>(body[pos])) : -1;
      if (digit < 0) {
        return false;
      }
      code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    if (!is_valid_universal(code)) {
      return false;
    }
    append_code_point(code, type, units);
    return true;
  }
  constexpr std::string_view letters = "abfnrtveE";
  constexpr std::uint32_t values[] = {7, 8, 12, 10, 13, 9, 11, 27, 27};
  std::size_t letter = letters.find(static_cast<char>(c));
  units.push_back(letter != std::string_view::npos ? values[letter] : c);
  return true;
}

// A character constant's value: a plain one with one character is a signed
// char, with several an int made of them in turn (the last four count); a
// wide one is its last character.
std::optional<PpValue> character_value(std::string_view text) {
  CharType type{8, false, false};
  if (text[0] == 'L') {
    type = {32, false, true};
  } else if (text[0] == 'u') {
    type = {16, true, true};
  } else if (text[0] == 'U') {
    type = {32, true, true};
  }
  std::size_t quote = text.find('\'');
  std::string_view body = text.substr(quote + 1, text.size() - quote - 2);
  CharUnits units;
  for (std::size_t pos = 0; pos < body.size();) {
    if (body[pos] == '\\') {
      ++pos;
      if (pos == body.size() || !append_escape(body, pos, type, units)) {
        return std::nullopt;
      }
    } else if (!type.wide) {
      units.push_back(static_cast<unsigned char>(body[pos++]));
    } else if (std::optional<std::uint32_t> code = decode_utf8(body, pos)) {
      append_code_point(*code, type, units);
    } else {
      return std::nullopt;
    }
  }
  if (units.count == 0) {
    return std::nullopt;
  }
  if (type.wide) {
    if (type.is_unsigned) {
      return PpValue{units.last, true};
    }
    return signed_value(static_cast<std::int32_t>(units.last));
  }
  if (units.count == 1) {
    return signed_value(static_cast<signed char>(static_cast<unsigned char>(units.last)));
  }
  return signed_value(static_cast<std::int32_t>(units.packed));
}

PpValue shifted(PpValue left, PpValue right, bool to_left) {
  std::uint64_t count = right.bits;
  if (is_negative(right)) {
    to_left = !to_left; // a negative shift goes the other way
    count = 0 - count;
  }
  if (to_left) {
    return {count >= 64 ? 0 : left.bits << count, left.is_unsigned};
  }
  if (is_negative(left)) {
    std::int64_t value = static_cast<std::int64_t>(left.bits);
    return signed_value(count >= 64 ? -1 : value >> count);
  }
  return {count >= 64 ? 0 : left.bits >> count, left.is_unsigned};
}

// The result of an arithmetic operator: unsigned when either operand is.
PpValue arithmetic(PpValue left, PpValue right, std::uint64_t bits) {
  return {bits, left.is_unsigned || right.is_unsigned};
}
// left < right, compared as the type both operands convert to.
bool less(PpValue left, PpValue right) {
  if (left.is_unsigned || right.is_unsigned) {
    return left.bits < right.bits;
  }
  return static_cast<std::int64_t>(left.bits) < static_cast<std::int64_t>(right.bits);
}
// The quotient or remainder for a right operand that is not 0. The most
// negative value divided by -1 wraps as the compilers do.
PpValue divided(PpValue left, PpValue right, bool remainder) {
  if (left.is_unsigned || right.is_unsigned) {
    return {remainder ? left.bits % right.bits : left.bits / right.bits, true};
  }
  std::int64_t signed_left = static_cast<std::int64_t>(left.bits);
  std::int64_t signed_right = static_cast<std::int64_t>(right.bits);
  if (signed_right == -1) {
    return {remainder ? 0 : 0 - left.bits, false};
  }
  return signed_value(remainder ? signed_left % signed_right : signed_left / signed_right);
}

// How each operator makes its value. A prefix operator's operand is the
// right one; a quotient or remainder never sees a zero divisor.
PpValue unchanged(PpValue, PpValue right) { return right; }
PpValue negated(PpValue, PpValue right) { return {0 - right.bits, right.is_unsigned}; }
PpValue complemented(PpValue, PpValue right) { return {~right.bits, right.is_unsigned}; }
PpValue logical_not(PpValue, PpValue right) { return truth(is_zero(right)); }
PpValue product(PpValue left, PpValue right) {
  return arithmetic(left, right, left.bits * right.bits);
}
PpValue quotient(PpValue left, PpValue right) { return divided(left, right, false); }
PpValue modulus(PpValue left, PpValue right) { return divided(left, right, true); }
PpValue sum(PpValue left, PpValue right) { return arithmetic(left, right, left.bits + right.bits); }
PpValue difference(PpValue left, PpValue right) {
  return arithmetic(left, right, left.bits - right.bits);
}
PpValue shifted_left(PpValue left, PpValue right) { return shifted(left, right, true); }
PpValue shifted_right(PpValue left, PpValue right) { return shifted(left, right, false); }
PpValue less_than(PpValue left, PpValue right) { return truth(less(left, right)); }
PpValue greater_than(PpValue left, PpValue right) { return truth(less(right, left)); }
PpValue at_most(PpValue left, PpValue right) { return truth(!less(right, left)); }
PpValue at_least(PpValue left, PpValue right) { return truth(!less(left, right)); }
PpValue equal_to(PpValue left, PpValue right) { return truth(left.bits == right.bits); }
PpValue not_equal_to(PpValue left, PpValue right) { return truth(left.bits != right.bits); }
PpValue bits_and(PpValue left, PpValue right) {
  return arithmetic(left, right, left.bits & right.bits);
}
PpValue bits_xor(PpValue left, PpValue right) {
  return arithmetic(left, right, left.bits ^ right.bits);
}
PpValue bits_or(PpValue left, PpValue right) {
  return arithmetic(left, right, left.bits | right.bits);
}
PpValue both(PpValue left, PpValue right) { return truth(!is_zero(left) && !is_zero(right)); }
PpValue either(PpValue left, PpValue right) { return truth(!is_zero(left) || !is_zero(right)); }

// What an operator is to the parse.
enum class Role : std::uint8_t {
  kPrefix,   // a unary operator before its operand
  kInfix,    // a binary operator
  kQuestion, // the ? of ?:, which its : closes
  kColon,    // the : of ?:, which takes the place of its ?
  kOpen,     // (
  kClose,    // ), which closes its (
};
enum class Associativity : std::uint8_t { kLeft, kRight };
// When the operand after the operator is not evaluated, so that a division
// by zero there does not fail: tested on the left operand, for : on the
// condition.
enum class Skip : std::uint8_t { kNever, kWhenZero, kWhenNonZero };

struct Operator {
  std::string_view spelling;
  Role role;
  int precedence; // the higher, the tighter it binds
  Associativity associativity;
  Skip skip;
  // A zero right operand fails where it is evaluated and gives 0 where not.
  bool divides;
  // Nothing for the operators that group or choose.
  PpValue (*evaluate)(PpValue left, PpValue right);
};

using enum Role;
using enum Associativity;
using enum Skip;

// C's operators of #if, the tightest first; the parse knows nothing else of
// them. A prefix operator is taken where an operand is wanted, any other
// after one.
constexpr Operator operators[] = {
    {"+", kPrefix, 14, kRight, kNever, false, unchanged},
    {"-", kPrefix, 14, kRight, kNever, false, negated},
    {"~", kPrefix, 14, kRight, kNever, false, complemented},
    {"!", kPrefix, 14, kRight, kNever, false, logical_not},
    {"*", kInfix, 13, kLeft, kNever, false, product},
    {"/", kInfix, 13, kLeft, kNever, true, quotient},
    {"%", kInfix, 13, kLeft, kNever, true, modulus},
    {"+", kInfix, 12, kLeft, kNever, false, sum},
    {"-", kInfix, 12, kLeft, kNever, false, difference},
    {"<<", kInfix, 11, kLeft, kNever, false, shifted_left},
    {">>", kInfix, 11, kLeft, kNever, false, shifted_right},
    {"<", kInfix, 10, kLeft, kNever, false, less_than},
    {">", kInfix, 10, kLeft, kNever, false, greater_than},
    {"<=", kInfix, 10, kLeft, kNever, false, at_most},
    {">=", kInfix, 10, kLeft, kNever, false, at_least},
    {"==", kInfix, 9, kLeft, kNever, false, equal_to},
    {"!=", kInfix, 9, kLeft, kNever, false, not_equal_to},
    {"&", kInfix, 8, kLeft, kNever, false, bits_and},
    {"^", kInfix, 7, kLeft, kNever, false, bits_xor},
    {"|", kInfix, 6, kLeft, kNever, false, bits_or},
    {"&&", kInfix, 5, kLeft, kWhenZero, false, both},
    {"||", kInfix, 4, kLeft, kWhenNonZero, false, either},
    {"?", kQuestion, 3, kRight, kWhenZero, false, nullptr},
    {":", kColon, 3, kRight, kWhenNonZero, false, nullptr},
    {",", kInfix, 2, kLeft, kNever, false, unchanged},
    {"(", kOpen, 0, kLeft, kNever, false, nullptr},
    {")", kClose, 0, kLeft, kNever, false, nullptr},
};

// Prefix operators and '(' come where an operand is wanted, the others after
// one.
constexpr bool comes_before_operand(const Operator& op) {
  return op.role == kPrefix || op.role == kOpen;
}

// The rows of the one-byte operators by their byte, on either side of an
// operand (-1 for none), so that the common operators need no search.
struct SingleByteOperators {
  std::int8_t rows[2][128] = {};
  constexpr SingleByteOperators() {
    for (auto& side : rows) {
      for (std::int8_t& row : side) {
        row = -1;
      }
    }
    for (std::size_t row = 0; row < std::size(operators); ++row) {
      const Operator& op = operators[row];
      if (op.spelling.size() == 1) {
        rows[comes_before_operand(op)][static_cast<unsigned char>(op.spelling[0])] =
            static_cast<std::int8_t>(row);
      }
    }
  }
};
constexpr SingleByteOperators single_byte_operators;

// The operator that a punctuator spells where an operand is wanted or where
// one has been read; nullptr when it spells none there.
const Operator* find_operator(const PpToken& punctuator, bool operand_wanted) {
  if (punctuator.text.size() == 1) {
    unsigned char c = static_cast<unsigned char>(punctuator.text[0]);
    int row = c < 128 ? single_byte_operators.rows[operand_wanted][c] : -1;
    return row < 0 ? nullptr : &operators[row];
  }
  for (const Operator& op : operators) {
    if (comes_before_operand(op) == operand_wanted && pp_text_is(punctuator, op.spelling)) {
      return &op;
    }
  }
  return nullptr;
}

bool skips(Skip skip, PpValue tested) {
  return skip == kWhenZero ? is_zero(tested) : skip == kWhenNonZero && !is_zero(tested);
}

// The operator-precedence parse of the tokens as they come.
class ConditionParser {
 public:
  bool take(const PpToken& token);
  std::optional<bool> finish();

 private:
  struct Pending {
    const Operator* op;
    bool skipping; // it made the operand after it unevaluated
  };
  bool push_value(PpValue value);
  bool take_operator(const Operator& op);
  bool reduce();
  void skip_if(Pending& pending, bool skip) {
    pending.skipping = skip;
    unevaluated_ += skip ? 1 : 0;
  }

  SmallStack<PpValue, 16> values_;
  SmallStack<Pending, 16> pending_;
  bool want_operand_ = true;
  int unevaluated_ = 0; // depth of operands whose value does not count
};

bool ConditionParser::push_value(PpValue value) {
  if (!want_operand_) {
    return false;
  }
  values_.push_back(value);
  want_operand_ = false;
  return true;
}

bool ConditionParser::take(const PpToken& token) {
  switch (token.kind) {
  case PpTokenKind::kNumber:
    if (std::optional<PpValue> value = integer_value(token.text)) {
      return push_value(*value);
    }
    return false;
  case PpTokenKind::kCharacter:
    if (std::optional<PpValue> value = character_value(token.text)) {
      return push_value(*value);
    }
    return false;
  case PpTokenKind::kIdentifier:
    return push_value(signed_value(0));
  case PpTokenKind::kPunctuator:
    if (const Operator* op = find_operator(token, want_operand_)) {
      if (want_operand_) {
        pending_.push_back({op, false});
        return true;
      }
      return take_operator(*op);
    }
    return false;
  default:
    return false;
  }
}

// A binary operator, ?, :, or ) after an operand.
bool ConditionParser::take_operator(const Operator& op) {
  // Reduce what binds tighter, and what binds as tight where the operator
  // groups from the left; ( stops every operator and ? all of them, while :
  // and ) reduce everything down to the ? or ( they close.
  bool closes = op.role == kColon || op.role == kClose;
  while (!pending_.empty()) {
    const Operator& top = *pending_.back().op;
    if (top.role == kOpen || top.role == kQuestion) {
      break;
    }
    if (!closes && top.precedence < op.precedence) {
      break;
    }
    if (!closes && top.precedence == op.precedence && op.associativity == kRight) {
      break;
    }
    if (!reduce()) {
      return false;
    }
  }
  if (op.role == kClose) {
    if (pending_.empty() || pending_.back().op->role != kOpen) {
      return false;
    }
    pending_.pop_back();
    return true;
  }
  if (op.role == kColon) {
    if (pending_.empty() || pending_.back().op->role != kQuestion) {
      return false;
    }
    Pending& question = pending_.back();
    unevaluated_ -= question.skipping ? 1 : 0;
    question.op = &op;
    skip_if(question, skips(op.skip, values_[values_.size() - 2]));
    want_operand_ = true;
    return true;
  }
  Pending pending{&op, false};
  skip_if(pending, skips(op.skip, values_.back()));
  pending_.push_back(pending);
  want_operand_ = true;
  return true;
}

// Applies the innermost pending operator to its operands.
bool ConditionParser::reduce() {
  Pending pending = pending_.back();
  pending_.pop_back();
  unevaluated_ -= pending.skipping ? 1 : 0;
  const Operator& op = *pending.op;
  if (op.role == kPrefix) {
    values_.back() = op.evaluate(PpValue{}, values_.back());
    return true;
  }
  PpValue right = values_.back();
  values_.pop_back();
  PpValue& left = values_.back();
  if (op.role == kColon) {
    PpValue then = left;
    values_.pop_back();
    PpValue& condition = values_.back();
    condition = is_zero(condition) ? right : then;
    condition.is_unsigned = then.is_unsigned || right.is_unsigned;
    return true;
  }
  if (op.divides && right.bits == 0) {
    left = arithmetic(left, right, 0);
    return unevaluated_ > 0;
  }
  left = op.evaluate(left, right);
  return true;
}

std::optional<bool> ConditionParser::finish() {
  if (want_operand_) {
    return std::nullopt; // nothing, or an operator without its right operand
  }
  while (!pending_.empty()) {
    Role top = pending_.back().op->role;
    if (top == kOpen || top == kQuestion || !reduce()) {
      return std::nullopt;
    }
  }
  return !is_zero(values_.back());
}

} // namespace

std::optional<bool> evaluate_pp_condition(const std::vector<PpToken>& tokens,
                                          const MacroScope& scope) {
  PpExpander expander(tokens, scope, true);
  ConditionParser parser;
  while (const PpToken* token = expander.next()) {
    if (!parser.take(*token)) {
      return std::nullopt;
    }
  }
  if (expander.failed()) {
    return std::nullopt;
  }
  return parser.finish();
}

} // namespace vesk
