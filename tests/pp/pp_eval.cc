// Test driver for the C preprocessor engine: reads a C file and prints, for
// each #if line, "LINE true", "LINE false" or "LINE error", with the
// #define and #undef lines before it in force. Other lines are passed over,
// so the file's own #else and #endif do not matter. Built only with the
// tests, for tests/pp/compare-with-gcc.py.
#include "scan/cpp/preprocessor.h"

#include <fstream>
#include <iostream>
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

std::string_view after_directive(std::string_view line, std::string_view name) {
  std::size_t pos = line.find_first_not_of(" \t");
  if (pos == std::string_view::npos || line[pos] != '#') {
    return {};
  }
  pos = line.find_first_not_of(" \t", pos + 1);
  if (pos == std::string_view::npos || line.substr(pos, name.size()) != name) {
    return {};
  }
  std::string_view rest = line.substr(pos + name.size());
  if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') {
    return {};
  }
  return rest.empty() ? std::string_view(" ") : rest;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pp_eval FILE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  MapScope scope;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (std::string_view operands = after_directive(line, "define"); !operands.empty()) {
      if (std::optional<vesk::ParsedDefine> parsed = vesk::parse_define(operands)) {
        scope.macros[parsed->name] = std::move(parsed->definition);
      } else {
        std::cout << line_number << " error\n";
      }
    } else if (std::string_view name = after_directive(line, "undef"); !name.empty()) {
      std::vector<vesk::PpToken> tokens = vesk::tokenize_pp_line(name);
      if (!tokens.empty()) {
        scope.macros.erase(tokens[0].text);
      }
    } else if (std::string_view expression = after_directive(line, "if"); !expression.empty()) {
      std::optional<bool> value =
          vesk::evaluate_pp_condition(vesk::tokenize_pp_line(expression), scope);
      std::cout << line_number << (value ? (*value ? " true\n" : " false\n") : " error\n");
    }
  }
  return 0;
}
