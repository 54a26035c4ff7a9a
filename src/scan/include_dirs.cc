// Directory lists are taken exactly as written: an entry may be empty, end
// with a backslash or hold macro references, which are expanded only when a
// candidate path is tested.
#include "host/host.h"
#include "scan/scan.h"
#include "text/text.h"

namespace vesk {

namespace {

std::vector<std::string> cut_at_semicolons(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t semicolon = text.find(';', start);
    if (semicolon == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, semicolon - start));
    start = semicolon + 1;
  }
}

std::size_t end_of_option(std::string_view text, std::size_t pos) {
  while (pos < text.size() && !is_blank(static_cast<unsigned char>(text[pos]))) {
    ++pos;
  }
  return pos;
}

bool option_at(std::string_view text, std::size_t pos, std::string_view forms) {
  if (pos + 1 >= text.size() || (text[pos] != '-' && text[pos] != '/')) {
    return false;
  }
  for (std::size_t index = 0; index + 1 < forms.size(); index += 2) {
    if (text[pos] == forms[index] && text[pos + 1] == forms[index + 1]) {
      return true;
    }
  }
  return false;
}

// Walks a flags value: "forms" lists the include option spellings as pairs of
// characters; with symbols set, -D and /D options define symbols.
void parse_flags(std::string_view value, std::string_view forms, DirList& dirs,
                 PpSymbols* symbols) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    if (symbols != nullptr && option_at(value, pos, "-D/D")) {
      std::size_t end = end_of_option(value, pos);
      if (end > pos + 2) {
        define_given_symbol(*symbols, value.substr(pos + 2, end - pos - 2));
      }
      pos = end;
    } else if (option_at(value, pos, forms)) {
      std::size_t end = end_of_option(value, pos + 2);
      for (std::string& dir : cut_at_semicolons(value.substr(pos + 2, end - pos - 2))) {
        dirs.push_back(std::move(dir));
      }
      pos = end;
    }
    ++pos;
  }
}

}  // namespace

void load_include_env(IncludeDirs& dirs, Host& host) {
  if (std::optional<std::string> include = host.get_env("INCLUDE")) {
    for (const std::string& dir : cut_at_semicolons(*include)) {
      dirs.c_system_dirs.push_back(dir);
      dirs.fortran_dirs.push_back(dir);
    }
  }
  if (std::optional<std::string> f77 = host.get_env("3LF_INC")) {
    dirs.f77_dirs = cut_at_semicolons(*f77);
  }
  if (std::optional<std::string> cobol = host.get_env("COBCPY")) {
    dirs.cobol_dirs = cut_at_semicolons(*cobol);
  }
}

void parse_cflags(IncludeDirs& dirs, PpSymbols& symbols, std::string_view value) {
  parse_flags(up_to_nul(value), "-I/I-i/i", dirs.cflags_dirs, &symbols);
}

void parse_asflags(IncludeDirs& dirs, std::string_view value) {
  parse_flags(up_to_nul(value), "-I/I-i/i", dirs.asflags_dirs, nullptr);
}

void parse_fflags(IncludeDirs& dirs, std::string_view value) {
  parse_flags(up_to_nul(value), "/I", dirs.fortran_dirs, nullptr);
}

}  // namespace vesk
