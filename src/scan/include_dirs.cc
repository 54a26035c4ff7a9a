// Directory lists are taken exactly as written: an entry may be empty, end
// with a backslash or hold macro references, which are expanded only when a
// candidate path is tested.
//
// The classic rules find the options of a flags value anywhere in its text.
// The compiler rules read CFLAGS as the compiler reads its command line: word
// by word, the quoting removed, so -DCONF=\"c.h\" defines CONF as "c.h" and
// -Fo/Iobj names no directory. Besides -I, /I, -i and /i (-i=DIR and /i=DIR
// too), -D, /D, -U and /U, the DOS compilers' -dNAME and /dNAME define, and
// -include FILE, -fi=FILE, /fi=FILE, /FIFILE and /FI FILE force an include.
// gcc's -iquote, -isystem and -idirafter fill lists of their own, the
// directory joined to the option or in the next word, taken whole. An option
// whose argument may stand apart takes the next word when nothing follows its
// letters.
//
// Once the lists are read, the compiler rules search a directory that the
// system lists (-isystem, INCLUDE, -idirafter) name only where those place
// it, as gcc does: a -I or -iquote entry of the same directory is dropped.
#include "host/host.h"
#include "macros/macros.h"
#include "scan/shared.h"
#include "text/text.h"

#include <algorithm>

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

void add_cflags_dirs(IncludeDirs& dirs, std::string_view entries) {
  for (std::string& dir : cut_at_semicolons(entries)) {
    dirs.cflags_dirs.push_back(std::move(dir));
  }
}

// A -dNAME or /dNAME of the DOS compilers: a letter or '_' after the d (-d1
// and -d2 set debugging levels).
bool is_dos_define(std::string_view word) {
  if (word.size() < 3 || (word[0] != '-' && word[0] != '/') || word[1] != 'd') {
    return false;
  }
  unsigned char first = static_cast<unsigned char>(word[2]);
  return is_upper(first) || is_lower(first) || first == '_';
}

// A gcc option that names a directory for a list of its own.
struct GccDirOption {
  std::string_view name;
  DirList IncludeDirs::*list;
};

constexpr GccDirOption gcc_dir_options[] = {{"-iquote", &IncludeDirs::quote_dirs},
                                            {"-isystem", &IncludeDirs::isystem_dirs},
                                            {"-idirafter", &IncludeDirs::after_dirs}};

const GccDirOption* gcc_dir_option(std::string_view word) {
  for (const GccDirOption& option : gcc_dir_options) {
    if (word.starts_with(option.name)) {
      return &option;
    }
  }
  return nullptr;
}

} // namespace

std::vector<std::string> split_command_words(std::string_view value) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (std::size_t pos = 0; pos < value.size(); ++pos) {
    char c = value[pos];
    if (quote == 0 && is_blank(static_cast<unsigned char>(c))) {
      if (in_word) {
        words.push_back(std::move(word));
        word.clear();
        in_word = false;
      }
      continue;
    }
    in_word = true;
    if (c == '\\' && pos + 1 < value.size() && (value[pos + 1] == '"' || value[pos + 1] == '\'')) {
      word += value[++pos];
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == quote) {
      quote = 0;
    } else {
      word += c;
    }
  }
  if (in_word) {
    words.push_back(std::move(word));
  }
  return words;
}

void parse_compiler_cflags(IncludeDirs& dirs, PpSymbols& symbols, std::string_view value) {
  std::vector<std::string> words = split_command_words(up_to_nul(value));
  for (std::size_t index = 0; index < words.size(); ++index) {
    std::string_view word = words[index];
    // The argument of an option that may stand in the next word.
    auto operand = [&](std::size_t letters) -> std::optional<std::string_view> {
      if (word.size() > letters) {
        return word.substr(letters);
      }
      if (index + 1 < words.size()) {
        return std::string_view(words[++index]);
      }
      return std::nullopt;
    };
    if (word == "-include" || word == "/FI") {
      if (index + 1 < words.size()) {
        dirs.forced_includes.push_back(words[++index]);
      }
    } else if (word.starts_with("-fi=") || word.starts_with("/fi=")) {
      dirs.forced_includes.emplace_back(word.substr(4));
    } else if (word.starts_with("/FI")) {
      dirs.forced_includes.emplace_back(word.substr(3));
    } else if (word.starts_with("-i=") || word.starts_with("/i=")) {
      add_cflags_dirs(dirs, word.substr(3));
    } else if (const GccDirOption* option = gcc_dir_option(word)) {
      if (std::optional<std::string_view> dir = operand(option->name.size())) {
        (dirs.*option->list).emplace_back(*dir);
      }
    } else if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) {
      continue;
    } else if (word[1] == 'I' || word[1] == 'i') {
      if (std::optional<std::string_view> dir = operand(2)) {
        add_cflags_dirs(dirs, *dir);
      }
    } else if (word[1] == 'D') {
      if (std::optional<std::string_view> definition = operand(2)) {
        define_given_symbol(symbols, *definition);
      }
    } else if (word[1] == 'U') {
      if (std::optional<std::string_view> name = operand(2)) {
        undefine_given_symbol(symbols, *name);
      }
    } else if (is_dos_define(word)) {
      define_given_symbol(symbols, word.substr(2));
    }
  }
}

void settle_compiler_dirs(IncludeDirs& dirs, ExpandedFiles& files) {
  auto identity = [&files](const std::string& dir) -> std::optional<FileId> {
    std::optional<std::string> name = files.expanded_name(dir);
    return name ? files.host().directory_id(*name) : std::nullopt;
  };
  std::vector<FileId> system_ids;
  for (const DirList* list : {&dirs.isystem_dirs, &dirs.c_system_dirs, &dirs.after_dirs}) {
    for (const std::string& dir : *list) {
      if (std::optional<FileId> id = identity(dir)) {
        system_ids.push_back(*id);
      }
    }
  }
  if (system_ids.empty()) {
    return;
  }
  for (DirList* list : {&dirs.cflags_dirs, &dirs.quote_dirs}) {
    std::erase_if(*list, [&](const std::string& dir) {
      std::optional<FileId> id = identity(dir);
      return id && std::find(system_ids.begin(), system_ids.end(), *id) != system_ids.end();
    });
  }
}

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

} // namespace vesk
