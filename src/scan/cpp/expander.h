// The parts of the C preprocessor that its own files share: the token tests,
// the lexing of one token, and the expander that hands out the expansion of a
// line one token at a time, so that an #if is evaluated as its tokens come.
// Only the preprocessor's files and their tests use this header.
#pragma once

#include "scan/cpp/preprocessor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vesk {

// The token is spelled so (compared byte by byte: the spellings are short).
inline bool pp_text_is(const PpToken& token, std::string_view spelling) {
  if (token.text.size() != spelling.size()) {
    return false;
  }
  for (std::size_t index = 0; index < spelling.size(); ++index) {
    if (token.text[index] != spelling[index]) {
      return false;
    }
  }
  return true;
}
inline bool is_pp_punctuator(const PpToken& token, std::string_view spelling) {
  return token.kind == PpTokenKind::kPunctuator && pp_text_is(token, spelling);
}
// # and ## with their digraphs %: and %:%:.
inline bool is_pp_hash(const PpToken& token) {
  return is_pp_punctuator(token, "#") || is_pp_punctuator(token, "%:");
}
inline bool is_pp_paste(const PpToken& token) {
  return is_pp_punctuator(token, "##") || is_pp_punctuator(token, "%:%:");
}

// Reads the token that begins at pos (which is not white space) into token's
// kind and text, and returns the position after it.
std::size_t lex_pp_token(std::string_view text, std::size_t pos, PpToken& token);

// A stack that keeps its first N elements in place, so that the common short
// stack costs no allocation; an element exists only while it is on the stack.
template <typename T, std::size_t N> class SmallStack {
 public:
  SmallStack() = default;
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;
  ~SmallStack() {
    for (std::size_t index = 0; index < size_ && index < N; ++index) {
      slot(index)->~T();
    }
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t index) { return index < N ? *slot(index) : spill_[index - N]; }
  const T& operator[](std::size_t index) const {
    return index < N ? *slot(index) : spill_[index - N];
  }
  T& back() { return (*this)[size_ - 1]; }
  template <typename... Args> T& emplace_back(Args&&... args) {
    T* element = size_ < N ? ::new (static_cast<void*>(storage_ + size_ * sizeof(T)))
                                 T(std::forward<Args>(args)...)
                           : &spill_.emplace_back(std::forward<Args>(args)...);
    ++size_;
    return *element;
  }
  void push_back(T value) { emplace_back(std::move(value)); }
  void pop_back() {
    --size_;
    if (size_ >= N) {
      spill_.pop_back();
    } else {
      slot(size_)->~T();
    }
  }

 private:
  T* slot(std::size_t index) {
    return std::launder(reinterpret_cast<T*>(storage_ + index * sizeof(T)));
  }
  const T* slot(std::size_t index) const {
    return std::launder(reinterpret_cast<const T*>(storage_ + index * sizeof(T)));
  }

  alignas(T) std::byte storage_[N * sizeof(T)];
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

// The spelled length of a token in the text of an expansion: its spelling
// and the blank before it.
inline std::size_t spelled_length(const PpToken& token) {
  return token.text.size() + (token.space_before ? 1 : 0);
}

// What a call's argument collection needs of an array of tokens: where each
// '(' is closed, and the spelled length of the tokens before each index, so
// that a call's arguments are found and measured without reading the
// nested calls within them one token at a time.
struct TokenLayout {
  std::vector<std::uint32_t> closing; // by index of a '(': its ')', or the size when none
  std::vector<std::size_t> offsets;   // size + 1 entries
};
TokenLayout layout_of(std::span<const PpToken> tokens);

// Expands a line as C does (see expand_pp_tokens). The work is a loop over a
// stack of token sources (the line, macro replacements, arguments being
// expanded) and a stack of the calls whose arguments are being expanded, so
// that no depth of macros or of nested calls deepens the machine's stack.
// How rescanning, painting, # and ## work is told at the top of expansion.cc.
//
// The bounds count what C's model of expansion does: the replacements made
// and the spelled length of the text that the line has become (what was
// handed out, and what is still to come with every finished replacement in
// place). A call's arguments are not copied while they lie in the array of
// one source: they are a range of it, so a call nested a thousand deep in
// another's argument costs no more than its own tokens.
class PpExpander {
 public:
  PpExpander(const std::vector<PpToken>& tokens, const MacroScope& scope, bool for_condition);
  PpExpander(const PpExpander&) = delete;
  PpExpander& operator=(const PpExpander&) = delete;

  // The next token of the expansion, valid until the next call; nullptr at the
  // end of the line or when the expansion failed.
  const PpToken* next();
  // The token last given by next() is painted (it may differ from its
  // painted field, which is that of the token it was read as).
  bool painted() const { return painted_; }
  bool failed() const { return failed_; }

 private:
  struct Source {
    const PpToken* next = nullptr;
    const PpToken* end = nullptr;
    // The array that next points into, and its layout once a call needs it
    // (kept in owned_layout for owned tokens).
    const PpToken* base = nullptr;
    const TokenLayout* layout = nullptr;
    std::vector<PpToken> owned; // the tokens, when they are not a definition's
    std::unique_ptr<TokenLayout> owned_layout;
    // An argument being expanded, where reading stops at the end; otherwise a
    // macro's replacement, whose name is active while the source lasts.
    bool argument = false;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  // An argument of a call: its tokens as written, a range of the call's
  // written tokens, and fully expanded, a range of the call's expanded ones.
  struct Argument {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t expanded_begin = 0;
    std::size_t expanded_end = 0;
    bool needs_expansion = false; // it is used away from # and ##
  };
  // A function-like macro call whose arguments are being expanded.
  struct Call {
    const MacroDefinition* definition = nullptr;
    std::string name;
    // The tokens between the parentheses, commas included: a range of the
    // array (with its layout) of the source they were read from, or of
    // owned_written when the call spans sources.
    const PpToken* written = nullptr;
    std::size_t written_size = 0;
    const PpToken* written_base = nullptr;
    const TokenLayout* written_layout = nullptr;
    std::vector<PpToken> owned_written;
    std::unique_ptr<TokenLayout> owned_layout;
    std::size_t written_length = 0; // of the whole call, name to ')'
    std::vector<PpToken> expanded;
    std::vector<Argument> arguments;
    bool variadic_given = true; // false when the call leaves out the variadic argument
    std::size_t expanding = 0;  // the argument being expanded
  };
  // Where collection reads: the innermost source, or the line.
  struct Cursor {
    const PpToken* next;
    const PpToken* end;
    const PpToken* base;
    const TokenLayout* layout;
  };

  const PpToken* read();
  const PpToken* peek() const;
  void pop_source();
  void push_replacement(Source source, std::string_view name);
  bool is_active(std::string_view name) const;
  bool paints(const PpToken& token) const;
  bool fail();
  bool count_replacement();
  bool replace_text(std::size_t removed, std::size_t added);

  const PpToken* defined_value(const PpToken& defined);
  const PpToken* has_include_value(const PpToken& keyword);
  const PpToken* made_number(bool value, bool space_before, std::size_t removed);
  void enter_object_like(const MacroDefinition& definition, const PpToken& name);
  bool collect_call(const PpToken& name, const MacroDefinition& definition);
  Cursor cursor();
  void advance_to(const PpToken* next);
  bool collect_in_place(Call& call, Cursor at, std::size_t open_offset);
  bool collect_by_copy(Call& call, std::size_t& length);
  void add_argument(Call& call, std::size_t position);
  bool comma_splits(const Call& call) const;
  std::size_t written_length(const Call& call, const Argument& argument) const;
  void expand_next_argument();
  std::vector<PpToken> substitute(const MacroDefinition& definition, const Call* call,
                                  std::size_t removed);

  const std::vector<PpToken>& input_;
  std::size_t input_position_ = 0;
  std::unique_ptr<TokenLayout> input_layout_;
  const MacroScope& scope_;
  bool for_condition_;
  SmallStack<Source, 6> sources_; // innermost last; the line itself lies below
  std::vector<Call> calls_;       // innermost last
  // The layouts of the definitions' replacements met, by their first token.
  std::unordered_map<const PpToken*, std::unique_ptr<TokenLayout>> definition_layouts_;
  // The names of the macros whose replacements are sources, innermost last,
  // and the same names counted once there are too many to search in turn.
  struct ActiveName {
    std::string name;
    std::uint64_t hash = 0;
  };
  SmallStack<ActiveName, 8> active_names_;
  using NameCounts = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;
  std::unique_ptr<NameCounts> many_active_;
  std::size_t replacements_ = 0;
  std::size_t text_length_ = 0;
  bool failed_ = false;
  bool painted_ = false;
  PpToken made_; // the 1 or 0 of defined
};

} // namespace vesk
