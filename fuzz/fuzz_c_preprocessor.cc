// The C preprocessor engine on arbitrary text: the pieces are the macro
// definitions (the operands of #define, one a line, or -D option texts after
// a leading '-') and a logical line. Every step ends, within its bounds; the
// spelling of a line's tokens reads back as the same tokens.
#include "fuzz_support.h"
#include "scan/cpp/preprocessor.h"

#include <map>
#include <string>

namespace {

class MapScope : public vesk::MacroScope {
 public:
  const vesk::MacroDefinition* find(const vesk::PpToken& identifier) const override {
    auto found = macros.find(identifier.text);
    return found == macros.end() ? nullptr : &found->second;
  }
  std::map<std::string, vesk::MacroDefinition, std::less<>> macros;
};

bool same_tokens(const std::vector<vesk::PpToken>& left, const std::vector<vesk::PpToken>& right) {
  if (left.size() != right.size()) {
    return false;
  }
  for (std::size_t index = 0; index < left.size(); ++index) {
    if (left[index].kind != right[index].kind || left[index].text != right[index].text ||
        (index > 0 && left[index].space_before != right[index].space_before)) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  std::vector<std::string_view> pieces = fuzz::split_pieces(fuzz::as_text(data, size), 2);
  pieces.resize(2);
  MapScope scope;
  for (std::string_view line : fuzz::split_lines(pieces[0])) {
    std::optional<ParsedDefine> parsed =
        line.starts_with('-') ? parse_command_define(line.substr(1)) : parse_define(line);
    if (parsed) {
      fuzz::check(!parsed->name.empty(), "a definition has a name");
      fuzz::check(parsed->definition.replacement.empty() ||
                      !parsed->definition.replacement.front().space_before,
                  "a replacement begins without white space");
      scope.macros[parsed->name] = std::move(parsed->definition);
    }
  }

  std::vector<PpToken> tokens = tokenize_pp_line(pieces[1]);
  fuzz::check(same_tokens(tokenize_pp_line(spell_pp_tokens(tokens)), tokens),
              "the spelling of the tokens reads back as the same tokens");
  if (std::optional<std::vector<PpToken>> expanded = expand_pp_tokens(tokens, scope, false)) {
    std::size_t bytes = 0;
    for (const PpToken& token : *expanded) {
      bytes += token.text.size();
      fuzz::check(!token.text.empty(), "an expanded token has a spelling");
    }
    fuzz::check(bytes <= pp_expansion_byte_limit, "an expansion stays within its bound");
  }
  evaluate_pp_condition(tokens, scope); // the expansion for a condition, with defined
  return 0;
}
