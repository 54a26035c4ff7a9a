// Macro expansion as C does it (ISO C 6.10.3).
//
// How it works here. The expander hands out the expanded line one token at a
// time from a stack of sources: the line itself at the bottom, above it each
// macro replacement being read, innermost last. Rescanning is no second pass:
// a replacement is pushed as a source, and its tokens are read again by the
// same loop together with what follows, so a function-like name at its end
// takes its arguments from the text after the replacement.
//
// Painting keeps a macro from expanding inside itself. While a replacement is
// a source, its macro's name is active; an identifier read while its name is
// active is painted, and a painted token is never expanded, even after it has
// left the replacement (as an argument passed on, say). A replacement stays a
// source until a token after it is read, so its name is still active while
// its last token expands.
//
// A call's arguments are first read as written, as a range of the source
// that holds them (copied only when the call spans sources). Each argument
// that the replacement uses away from # and ## is then expanded once, on its
// own, as a source that ends with the argument; the expansions are kept with
// the call, and after the last the replacement is built (substitute): a
// parameter becomes its expanded argument; # before a parameter makes a
// string literal of the argument as written; a parameter next to ## is the
// argument as written, and ## joins the tokens on its two sides by lexing
// their spellings as one. An empty operand of ## (a placemarker) leaves the
// other side as it is. The built replacement is pushed as a source and read
// like any other.
//
// Nothing here recurses: macros nested however deep, and calls nested in
// arguments, grow the stacks of sources and calls, not the machine's. Two
// bounds end an expansion that would not end: the replacements made and the
// spelled length of the text the line has become.
//
// The choices of the common compilers where C leaves them open:
// - An identifier painted stays so wherever it goes.
// - Only the arguments used outside # and ## are expanded, each once.
// - ## that does not make one token leaves both tokens; ", ## __VA_ARGS__"
//   drops the comma when the call leaves out the variadic argument.
// - A token keeps the white space written before it, except that the first
//   token of a substituted argument takes that of the parameter it replaces.
#include "scan/cpp/expander.h"
#include "text/text.h"

#include <algorithm>
#include <span>

namespace vesk {
namespace {

// Past this many active macros their names are counted in a table rather
// than searched.
constexpr std::size_t few_active_names = 64;

int parameter_index(const MacroDefinition& definition, const PpToken& token) {
  if (token.kind != PpTokenKind::kIdentifier) {
    return -1;
  }
  for (std::size_t index = 0; index < definition.parameters.size(); ++index) {
    if (definition.parameters[index] == token.text) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

// The string literal of # : the tokens' spelling with one blank where white
// space separated them, and " and \ escaped inside literals. An odd number of
// stray backslashes at the end would escape the closing quote; the last one
// is dropped.
PpToken stringize(std::span<const PpToken> tokens) {
  PpToken result;
  result.kind = PpTokenKind::kString;
  std::string& text = result.text;
  text.push_back('"');
  std::size_t stray_backslashes = 0;
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    const PpToken& token = tokens[index];
    if (index > 0 && token.space_before) {
      text += ' ';
    }
    if (token.kind == PpTokenKind::kString || token.kind == PpTokenKind::kCharacter) {
      for (char c : token.text) {
        if (c == '"' || c == '\\') {
          text += '\\';
        }
        text += c;
      }
    } else {
      text += token.text;
    }
    bool stray = token.kind == PpTokenKind::kOther && token.text == "\\";
    stray_backslashes = stray ? stray_backslashes + 1 : 0;
  }
  if (stray_backslashes % 2 == 1) {
    text.pop_back();
  }
  text += '"';
  return result;
}

// The one token that the two spellings make together; nothing when they make
// more than one.
std::optional<PpToken> paste(const PpToken& left, const PpToken& right) {
  std::string joined = left.text + right.text;
  PpToken token;
  if (lex_pp_token(joined, 0, token) != joined.size()) {
    return std::nullopt;
  }
  token.space_before = left.space_before;
  return token;
}

} // namespace

TokenLayout layout_of(std::span<const PpToken> tokens) {
  TokenLayout layout;
  layout.closing.assign(tokens.size(), static_cast<std::uint32_t>(tokens.size()));
  layout.offsets.resize(tokens.size() + 1);
  std::vector<std::uint32_t> open;
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    const PpToken& token = tokens[index];
    layout.offsets[index + 1] = layout.offsets[index] + spelled_length(token);
    if (is_pp_punctuator(token, "(")) {
      open.push_back(static_cast<std::uint32_t>(index));
    } else if (is_pp_punctuator(token, ")") && !open.empty()) {
      layout.closing[open.back()] = static_cast<std::uint32_t>(index);
      open.pop_back();
    }
  }
  return layout;
}

PpExpander::PpExpander(const std::vector<PpToken>& tokens, const MacroScope& scope,
                       bool for_condition)
    : input_(tokens), scope_(scope), for_condition_(for_condition) {
  for (const PpToken& token : tokens) {
    text_length_ += spelled_length(token);
  }
  if (text_length_ > pp_expansion_byte_limit) {
    fail();
  }
}

bool PpExpander::fail() {
  failed_ = true;
  return false;
}

bool PpExpander::count_replacement() { return ++replacements_ <= pp_replacement_limit || fail(); }

// The text loses removed bytes and gains added ones; false past the bound.
bool PpExpander::replace_text(std::size_t removed, std::size_t added) {
  text_length_ = text_length_ - std::min(removed, text_length_) + added;
  return text_length_ <= pp_expansion_byte_limit || fail();
}

// An identifier that names a macro being expanded where it stands.
bool PpExpander::paints(const PpToken& token) const {
  return token.kind == PpTokenKind::kIdentifier && !token.painted && is_active(token.text);
}

// The next token of the innermost source, past the ends of replacements (each
// ends when a token after it is read); nullptr at the end of an argument being
// expanded or of the line.
const PpToken* PpExpander::read() {
  for (;;) {
    if (sources_.empty()) {
      return input_position_ < input_.size() ? &input_[input_position_++] : nullptr;
    }
    Source& top = sources_.back();
    if (top.next != top.end) {
      return top.next++;
    }
    if (top.argument) {
      return nullptr;
    }
    pop_source();
  }
}

// The token read() would give, leaving every source in place.
const PpToken* PpExpander::peek() const {
  for (std::size_t index = sources_.size(); index-- > 0;) {
    const Source& source = sources_[index];
    if (source.next != source.end) {
      return source.next;
    }
    if (source.argument) {
      return nullptr;
    }
  }
  return input_position_ < input_.size() ? &input_[input_position_] : nullptr;
}

void PpExpander::pop_source() {
  if (!sources_.back().argument) {
    if (many_active_ != nullptr) {
      auto found = many_active_->find(active_names_.back().name);
      if (--found->second == 0) {
        many_active_->erase(found);
      }
      if (many_active_->empty()) {
        many_active_.reset();
      }
    }
    active_names_.pop_back();
  }
  sources_.pop_back();
}

void PpExpander::push_replacement(Source source, std::string_view name) {
  active_names_.push_back({std::string(name), hash_text(name)});
  if (many_active_ != nullptr) {
    ++(*many_active_)[active_names_.back().name];
  } else if (active_names_.size() > few_active_names) {
    many_active_ = std::make_unique<NameCounts>();
    for (std::size_t index = 0; index < active_names_.size(); ++index) {
      ++(*many_active_)[active_names_[index].name];
    }
  }
  sources_.push_back(std::move(source));
}

bool PpExpander::is_active(std::string_view name) const {
  if (many_active_ != nullptr) {
    return many_active_->find(name) != many_active_->end();
  }
  if (active_names_.empty()) {
    return false;
  }
  std::uint64_t hash = hash_text(name);
  for (std::size_t index = active_names_.size(); index-- > 0;) {
    const ActiveName& active = active_names_[index];
    if (active.hash == hash && active.name == name) {
      return true;
    }
  }
  return false;
}

const PpToken* PpExpander::next() {
  while (!failed_) {
    const PpToken* token = read();
    if (token == nullptr) {
      if (calls_.empty() || sources_.empty() || !sources_.back().argument) {
        return nullptr;
      }
      sources_.pop_back(); // the argument has been expanded
      Call& call = calls_.back();
      call.arguments[call.expanding++].expanded_end = call.expanded.size();
      expand_next_argument();
      continue;
    }
    bool painted = token->painted;
    if (token->kind == PpTokenKind::kIdentifier && !painted) {
      if (for_condition_ && calls_.empty() && pp_text_is(*token, "defined")) {
        return defined_value(*token);
      }
      if (for_condition_ && calls_.empty() && pp_text_is(*token, "__has_include")) {
        return has_include_value(*token);
      }
      if (is_active(token->text)) {
        painted = true;
      } else if (const MacroDefinition* definition = scope_.find(*token)) {
        if (!definition->function_like) {
          enter_object_like(*definition, *token);
          continue;
        }
        if (collect_call(*token, *definition)) {
          continue;
        }
      }
    }
    if (calls_.empty()) {
      painted_ = painted;
      return token;
    }
    PpToken& copy = calls_.back().expanded.emplace_back(*token);
    copy.painted = painted;
  }
  return nullptr;
}

// "defined NAME" or "defined ( NAME )", read as written, as the number 1 or 0.
const PpToken* PpExpander::defined_value(const PpToken& defined) {
  std::size_t removed = spelled_length(defined);
  bool space_before = defined.space_before;
  const PpToken* operand = read();
  bool parenthesized = operand != nullptr && is_pp_punctuator(*operand, "(");
  if (parenthesized) {
    removed += spelled_length(*operand);
    operand = read();
  }
  if (operand == nullptr || operand->kind != PpTokenKind::kIdentifier) {
    fail();
    return nullptr;
  }
  removed += spelled_length(*operand);
  bool defined_name = pp_text_is(*operand, "__has_include") || scope_.find(*operand) != nullptr;
  if (parenthesized) {
    const PpToken* closing = read();
    if (closing == nullptr || !is_pp_punctuator(*closing, ")")) {
      fail();
      return nullptr;
    }
    removed += spelled_length(*closing);
  }
  return made_number(defined_name, space_before, removed);
}

// "__has_include ( "name" )" or "__has_include ( <name> )", read as written,
// as the number 1 or 0. The name in angle brackets is spelt as a computed
// include's is.
const PpToken* PpExpander::has_include_value(const PpToken& keyword) {
  std::size_t removed = spelled_length(keyword);
  bool space_before = keyword.space_before;
  // The next token as written, nullptr (the expansion failed) at the end.
  auto next_written = [&]() -> const PpToken* {
    const PpToken* token = read();
    if (token == nullptr) {
      fail();
      return nullptr;
    }
    removed += spelled_length(*token);
    return token;
  };
  const PpToken* opening = next_written();
  if (opening == nullptr || !is_pp_punctuator(*opening, "(")) {
    fail();
    return nullptr;
  }
  const PpToken* operand = next_written();
  if (operand == nullptr) {
    return nullptr;
  }
  bool system = is_pp_punctuator(*operand, "<");
  std::string name;
  if (system) {
    std::vector<PpToken> spelled;
    const PpToken* token = next_written();
    for (; token != nullptr && !is_pp_punctuator(*token, ">"); token = next_written()) {
      spelled.push_back(*token);
    }
    if (token == nullptr) {
      return nullptr;
    }
    name = spell_pp_tokens(spelled);
  } else if (operand->kind == PpTokenKind::kString && operand->text.size() >= 2 &&
             operand->text.front() == '"') {
    name = operand->text.substr(1, operand->text.size() - 2);
  } else {
    fail();
    return nullptr;
  }
  const PpToken* closing = next_written();
  if (closing == nullptr || !is_pp_punctuator(*closing, ")")) {
    fail();
    return nullptr;
  }
  return made_number(scope_.has_include(name, system), space_before, removed);
}

// The 1 or 0 of defined and __has_include, in place of the removed text.
const PpToken* PpExpander::made_number(bool value, bool space_before, std::size_t removed) {
  made_ = PpToken{};
  made_.kind = PpTokenKind::kNumber;
  made_.space_before = space_before;
  made_.text.assign(1, value ? '1' : '0');
  painted_ = false;
  return replace_text(removed, spelled_length(made_)) ? &made_ : nullptr;
}

void PpExpander::enter_object_like(const MacroDefinition& definition, const PpToken& name) {
  if (!count_replacement()) {
    return;
  }
  if (definition.oversized) {
    fail();
    return;
  }
  std::string name_text = name.text;
  Source source;
  const std::vector<PpToken>& replacement = definition.replacement;
  if (std::any_of(replacement.begin(), replacement.end(), is_pp_paste)) {
    source.owned = substitute(definition, nullptr, spelled_length(name));
    source.next = source.owned.data();
    source.end = source.next + source.owned.size();
    source.base = source.next;
  } else {
    std::size_t added = 0;
    for (const PpToken& token : replacement) {
      added += spelled_length(token);
    }
    if (!replace_text(spelled_length(name), added)) {
      return;
    }
    source.next = replacement.data();
    source.end = source.next + replacement.size();
    source.base = source.next;
  }
  if (!failed_) {
    push_replacement(std::move(source), name_text);
  }
}

// The call of a function-like macro when '(' follows its name: its arguments
// are read and their expansion begins. False, with nothing read, when no '('
// follows; true otherwise, also when the call fails.
bool PpExpander::collect_call(const PpToken& name, const MacroDefinition& definition) {
  const PpToken* following = peek();
  if (following == nullptr || !is_pp_punctuator(*following, "(")) {
    return false;
  }
  Call call;
  call.definition = &definition;
  call.name = name.text; // reading the arguments may end the source that holds the name
  std::size_t length = spelled_length(name);
  length += spelled_length(*read());
  if (!count_replacement()) {
    return true;
  }
  if (definition.oversized) {
    return !fail();
  }
  std::size_t parameter_count = definition.parameters.size();
  std::vector<Argument>& arguments = call.arguments;
  arguments.reserve(std::max<std::size_t>(parameter_count, 1));
  arguments.emplace_back();
  if (!collect_in_place(call, cursor(), length) && !collect_by_copy(call, length)) {
    return true;
  }
  bool only_empty = arguments.size() == 1 && call.written_size == 0;
  if (parameter_count == 0 && only_empty) {
    arguments.clear();
  } else if (definition.variadic && arguments.size() + 1 == parameter_count) {
    arguments.push_back({call.written_size, call.written_size});
    call.variadic_given = false;
  } else if (definition.variadic && parameter_count == 1 && only_empty) {
    call.variadic_given = false; // V() of V(...) leaves out the variadic argument too
  }
  if (arguments.size() != parameter_count) {
    return !fail();
  }

  const std::vector<PpToken>& replacement = definition.replacement;
  for (std::size_t index = 0; index < replacement.size(); ++index) {
    int parameter = parameter_index(definition, replacement[index]);
    bool operand = (index > 0 &&
                    (is_pp_hash(replacement[index - 1]) || is_pp_paste(replacement[index - 1]))) ||
                   (index + 1 < replacement.size() && is_pp_paste(replacement[index + 1]));
    if (parameter >= 0 && !operand) {
      arguments[static_cast<std::size_t>(parameter)].needs_expansion = true;
    }
  }
  calls_.push_back(std::move(call));
  expand_next_argument();
  return true;
}

// Where the arguments of a call are read from, its layout made if needed.
PpExpander::Cursor PpExpander::cursor() {
  if (sources_.empty()) {
    if (input_layout_ == nullptr) {
      input_layout_ = std::make_unique<TokenLayout>(layout_of(input_));
    }
    return {input_.data() + input_position_, input_.data() + input_.size(), input_.data(),
            input_layout_.get()};
  }
  Source& top = sources_.back();
  if (top.layout == nullptr && top.next != top.end) {
    std::size_t size = static_cast<std::size_t>(top.end - top.base);
    if (!top.owned.empty() && top.base == top.owned.data()) {
      top.owned_layout = std::make_unique<TokenLayout>(layout_of(top.owned));
      top.layout = top.owned_layout.get();
    } else {
      std::unique_ptr<TokenLayout>& kept = definition_layouts_[top.base];
      if (kept == nullptr) {
        kept = std::make_unique<TokenLayout>(layout_of({top.base, size}));
      }
      top.layout = kept.get();
    }
  }
  return {top.next, top.end, top.base, top.layout};
}

void PpExpander::advance_to(const PpToken* next) {
  if (sources_.empty()) {
    input_position_ = static_cast<std::size_t>(next - input_.data());
  } else {
    sources_.back().next = next;
  }
}

// A comma at the call's top level ends an argument, except in the variadic one.
bool PpExpander::comma_splits(const Call& call) const {
  const MacroDefinition& definition = *call.definition;
  return !(definition.variadic && call.arguments.size() == definition.parameters.size());
}

void PpExpander::add_argument(Call& call, std::size_t position) {
  call.arguments.back().end = position;
  call.arguments.push_back({position + 1, position + 1});
}

// Reads the arguments, up to and with the closing ')', as a range of the
// array at the cursor, passing over each nested parenthesis at once: true.
// False when the array ends first (or holds a '(' it does not close): what
// was read is then copied, painted as it was met, for collect_by_copy to go
// on with; the active macros have not changed meanwhile, as no source ended.
bool PpExpander::collect_in_place(Call& call, Cursor at, std::size_t open_offset) {
  const PpToken* token = at.next;
  auto measured = [&](const PpToken* end) {
    return at.layout->offsets[static_cast<std::size_t>(end - at.base)] -
           at.layout->offsets[static_cast<std::size_t>(at.next - at.base)];
  };
  while (token != at.end) {
    if (is_pp_punctuator(*token, "(")) {
      const PpToken* closing =
          at.base + at.layout->closing[static_cast<std::size_t>(token - at.base)];
      if (closing >= at.end) {
        break;
      }
      token = closing + 1;
      continue;
    }
    std::size_t position = static_cast<std::size_t>(token - at.next);
    if (is_pp_punctuator(*token, ")")) {
      call.arguments.back().end = position;
      call.written = at.next;
      call.written_size = position;
      call.written_base = at.base;
      call.written_layout = at.layout;
      call.written_length = open_offset + measured(token + 1);
      advance_to(token + 1);
      return true;
    }
    if (is_pp_punctuator(*token, ",") && comma_splits(call)) {
      add_argument(call, position);
    }
    ++token;
  }
  for (const PpToken* copied = at.next; copied != token; ++copied) {
    PpToken& copy = call.owned_written.emplace_back(*copied);
    copy.painted = copy.painted || paints(copy);
  }
  if (token != at.next) {
    open_offset += measured(token);
    advance_to(token);
  }
  call.written_length = open_offset;
  return false;
}

// Reads the rest of the arguments token by token, across the ends of
// sources, into the call's own copy: true; false when the call is not
// closed.
bool PpExpander::collect_by_copy(Call& call, std::size_t& length) {
  length = call.written_length;
  std::vector<PpToken>& written = call.owned_written;
  std::size_t depth = 0;
  for (;;) {
    const PpToken* token = read();
    if (token == nullptr) {
      return fail(); // the line or the expanded argument ends inside the call
    }
    length += spelled_length(*token);
    if (is_pp_punctuator(*token, "(")) {
      ++depth;
    } else if (is_pp_punctuator(*token, ")")) {
      if (depth == 0) {
        break;
      }
      --depth;
    } else if (is_pp_punctuator(*token, ",") && depth == 0 && comma_splits(call)) {
      add_argument(call, written.size());
    }
    PpToken& copy = written.emplace_back(*token);
    copy.painted = copy.painted || paints(copy);
  }
  call.arguments.back().end = written.size();
  call.owned_layout = std::make_unique<TokenLayout>(layout_of(written));
  call.written = written.data();
  call.written_size = written.size();
  call.written_base = call.written;
  call.written_layout = call.owned_layout.get();
  call.written_length = length;
  return true;
}

std::size_t PpExpander::written_length(const Call& call, const Argument& argument) const {
  std::size_t offset = static_cast<std::size_t>(call.written - call.written_base);
  const std::vector<std::size_t>& offsets = call.written_layout->offsets;
  return argument.end == argument.begin
             ? 0
             : offsets[offset + argument.end] - offsets[offset + argument.begin];
}

// Begins the expansion of the innermost call's next argument that needs it;
// after the last, replaces the call.
void PpExpander::expand_next_argument() {
  Call& call = calls_.back();
  while (call.expanding < call.arguments.size() &&
         !call.arguments[call.expanding].needs_expansion) {
    ++call.expanding;
  }
  if (call.expanding < call.arguments.size()) {
    Argument& argument = call.arguments[call.expanding];
    argument.expanded_begin = call.expanded.size();
    Source source;
    source.argument = true;
    source.next = call.written + argument.begin;
    source.end = call.written + argument.end;
    source.base = call.written_base;
    source.layout = call.written_layout;
    sources_.push_back(std::move(source));
    return;
  }
  // The call as the text now holds it: its expanded arguments in place.
  std::size_t removed = call.written_length;
  for (const Argument& argument : call.arguments) {
    if (argument.needs_expansion) {
      removed -= std::min(removed, written_length(call, argument));
      for (std::size_t index = argument.expanded_begin; index < argument.expanded_end; ++index) {
        removed += spelled_length(call.expanded[index]);
      }
    }
  }
  Source source;
  source.owned = substitute(*call.definition, &call, removed);
  source.next = source.owned.data();
  source.end = source.next + source.owned.size();
  source.base = source.next;
  std::string name = std::move(call.name);
  calls_.pop_back();
  if (!failed_) {
    push_replacement(std::move(source), name);
  }
}

// The replacement with the call's arguments in place of the parameters (the
// expanded ones, the written ones next to ## and for #), and ## done; it
// takes the place of removed bytes of the text.
std::vector<PpToken> PpExpander::substitute(const MacroDefinition& definition, const Call* call,
                                            std::size_t removed) {
  std::vector<PpToken> result;
  const std::vector<PpToken>& replacement = definition.replacement;
  result.reserve(replacement.size() + (call != nullptr ? call->written_size : 0));
  std::size_t added = 0;
  std::size_t room =
      pp_expansion_byte_limit -
      std::min(pp_expansion_byte_limit, text_length_ - std::min(removed, text_length_));
  auto add = [&](const PpToken& token) {
    added += spelled_length(token);
    return added <= room || fail();
  };
  auto written = [&](int parameter) {
    const Argument& argument = call->arguments[static_cast<std::size_t>(parameter)];
    return std::span<const PpToken>(call->written, call->written_size)
        .subspan(argument.begin, argument.end - argument.begin);
  };
  auto expanded = [&](int parameter) {
    const Argument& argument = call->arguments[static_cast<std::size_t>(parameter)];
    return std::span<const PpToken>(call->expanded)
        .subspan(argument.expanded_begin, argument.expanded_end - argument.expanded_begin);
  };
  bool paste_pending = false; // a ## waits for its right operand
  bool left_empty = true;     // the operand before it is a placemarker
  for (std::size_t index = 0; index < replacement.size() && !failed_; ++index) {
    const PpToken& token = replacement[index];
    if (is_pp_paste(token)) {
      paste_pending = true;
      continue;
    }
    // The operand's tokens, of which the first takes token's white space.
    const PpToken* first = &token;
    const PpToken* last = first + 1;
    PpToken string;
    bool as_written = false;
    int parameter = call != nullptr ? parameter_index(definition, token) : -1;
    int stringized = call != nullptr && is_pp_hash(token) && index + 1 < replacement.size()
                         ? parameter_index(definition, replacement[index + 1])
                         : -1;
    if (stringized >= 0) {
      string = stringize(written(stringized));
      first = &string;
      last = first + 1;
      ++index;
    } else if (parameter >= 0) {
      as_written =
          paste_pending || (index + 1 < replacement.size() && is_pp_paste(replacement[index + 1]));
      std::span<const PpToken> argument = as_written ? written(parameter) : expanded(parameter);
      if (paste_pending && !left_empty && is_pp_punctuator(result.back(), ",") &&
          definition.variadic &&
          static_cast<std::size_t>(parameter) + 1 == definition.parameters.size()) {
        paste_pending = false;
        if (!call->variadic_given) {
          added -= spelled_length(result.back());
          result.pop_back();
          left_empty = true;
          continue;
        }
      }
      first = argument.data();
      last = first + argument.size();
    }
    bool at_first = true;
    if (paste_pending) {
      paste_pending = false;
      if (first == last) {
        continue; // the left operand stays as it is
      }
      if (!left_empty) {
        if (std::optional<PpToken> pasted = paste(result.back(), *first)) {
          added -= spelled_length(result.back());
          if (!add(*pasted)) {
            break;
          }
          result.back() = std::move(*pasted);
          ++first;
          at_first = false;
        }
      }
    } else if (first == last) {
      left_empty = true;
      continue;
    }
    for (; first != last; ++first) {
      PpToken& copy = result.emplace_back(*first);
      copy.space_before = at_first ? token.space_before : first->space_before;
      // A token of an argument read in place is painted as it was met.
      copy.painted = copy.painted || (as_written && paints(copy));
      at_first = false;
      if (!add(copy)) {
        break;
      }
    }
    left_empty = false;
  }
  if (!failed_) {
    replace_text(removed, added);
  }
  return result;
}

std::optional<std::vector<PpToken>> expand_pp_tokens(const std::vector<PpToken>& tokens,
                                                     const MacroScope& scope, bool for_condition) {
  PpExpander expander(tokens, scope, for_condition);
  std::vector<PpToken> expanded;
  expanded.reserve(tokens.size());
  while (const PpToken* token = expander.next()) {
    PpToken& copy = expanded.emplace_back(*token);
    copy.painted = expander.painted();
  }
  if (expander.failed()) {
    return std::nullopt;
  }
  return expanded;
}

} // namespace vesk
