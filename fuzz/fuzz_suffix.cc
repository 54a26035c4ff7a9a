// The SUFFIX parser over arbitrary values. Whatever the value, every suffix
// in the language table is empty or begins with '.' and holds no ':', and the
// kind and object name of any name can still be asked for.
#include "fuzz_support.h"
#include "sources/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  std::vector<std::string_view> pieces = fuzz::split_pieces(fuzz::as_text(data, size), 2);
  LanguageTable languages;
  parse_suffix_spec(languages, pieces[0]);
  for (const auto* table : {&languages.source_suffixes, &languages.object_suffixes}) {
    for (const std::string& suffix : *table) {
      fuzz::check(suffix.empty() || suffix[0] == '.', "a suffix begins with '.'");
      fuzz::check(suffix.find(':') == std::string::npos, "a suffix holds no ':'");
    }
  }
  std::vector<std::string_view> names{"main.c", "a.b.c", "noext", ".c", "x."};
  if (pieces.size() > 1) {
    names.push_back(pieces[1]);
  }
  for (std::string_view name : names) {
    int kind = source_kind(languages, name);
    fuzz::check(kind >= KIND_NONE && kind < language_kind_count, "a kind is in range");
    std::string object = object_name(languages, name);
    fuzz::check(object.starts_with(name.substr(0, name.find('.'))),
                "an object name begins with the source's base");
  }
  return 0;
}
