// Every name written into the makefile has its separators fixed and its
// letters lowered outside macro references; the stored paths are converted in
// place, so the response files later see the same names.
#include "makefile/makefile.h"
#include "text/text.h"

namespace vesk {

namespace {

std::string header_value(DependencyRecord& record, const std::vector<int>& ids,
                         bool flag_backslash) {
  std::string value;
  for (int id : ids) {
    value += ' ';
    value += convert_output_name(record.paths[static_cast<std::size_t>(id)], flag_backslash);
  }
  return value;
}

} // namespace

void build_generated_definitions(MacroTables& macros, std::vector<SourceEntry>& source_table,
                                 DependencyRecord& record, const LanguageTable& languages,
                                 bool flag_backslash) {
  std::string sources;
  for (SourceEntry& source : source_table) {
    sources += ' ';
    sources += convert_output_name(source.path, flag_backslash);
  }
  define_makefile_macro(macros, "SRCS=" + sources);

  bool objdir =
      find_makefile_macro(macros, "OBJDIR") >= 0 || find_override_macro(macros, "OBJDIR") >= 0;
  std::string objects;
  for (const SourceEntry& source : source_table) {
    std::string object = object_name(languages, source.path);
    objects += objdir ? " $(OBJDIR)\\" : " ";
    objects += convert_output_name(object, flag_backslash);
  }
  define_makefile_macro(macros, "OBJS=" + objects);
  define_makefile_macro(macros,
                        "HDRS=" + header_value(record, record.local_headers, flag_backslash));
  define_makefile_macro(macros,
                        "EXTHDRS=" + header_value(record, record.external_headers, flag_backslash));
}

void write_split_value(CheckedWriter& out, std::string_view value, int width) {
  if (value.empty()) {
    out.write("=\n");
    return;
  }
  std::string piece;
  bool first = true;
  for (std::size_t pos = 0; pos < value.size(); ++pos) {
    char c = value[pos];
    if (is_blank(static_cast<unsigned char>(c))) {
      std::size_t next_word = word_length(value.substr(pos));
      if (static_cast<long>(next_word + piece.size()) > width) {
        out.write(first ? "= " : "\t\t");
        out.write(skip_blanks(piece));
        out.write(" \\\n");
        first = false;
        piece.clear();
      }
    }
    piece.push_back(c);
  }
  if (!piece.empty()) {
    out.write(first ? "= " : "\t\t");
    out.write(skip_blanks(piece));
    out.write("\n");
  }
}

void write_dependency_section(CheckedWriter& out, const std::vector<SourceEntry>& source_table,
                              const DependencyRecord& record, const LanguageTable& languages,
                              bool flag_backslash) {
  out.write("###\n");
  std::string line;
  for (const SourceEntry& source : source_table) {
    if (source.deps.empty()) {
      continue;
    }
    line = object_name(languages, source.path);
    convert_output_name(line, flag_backslash);
    line += ':';
    // Every header is in HDRS or EXTHDRS, whose names are converted already.
    for (int id : source.deps) {
      line += ' ';
      line += record.paths[static_cast<std::size_t>(id)];
    }
    line += '\n';
    out.write(line);
  }
}

} // namespace vesk
