// Every name written into the makefile has its separators fixed and its
// letters lowered outside macro references; the stored paths are converted in
// place, so the response files later see the same names.
#include "makefile/makefile.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>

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
  out.write_line("###");
  std::string_view line_end = out.line_end_text();
  // Whole lines, their line ends made, go out in pieces of about this size.
  constexpr std::size_t piece_size = 64 * 1024;
  std::string text;
  text.reserve(2 * piece_size);
  std::string object;
  for (const SourceEntry& source : source_table) {
    if (source.deps.empty()) {
      continue;
    }
    object = object_name(languages, source.path);
    convert_output_name(object, flag_backslash);
    // Every header is in HDRS or EXTHDRS, whose names are converted already.
    std::size_t size = object.size() + 1 + line_end.size();
    for (int id : source.deps) {
      size += 1 + record.paths[static_cast<std::size_t>(id)].size();
    }
    std::size_t line_at = text.size();
    text.resize(line_at + size);
    char* pos = text.data() + line_at;
    pos = std::copy(object.begin(), object.end(), pos);
    *pos++ = ':';
    for (int id : source.deps) {
      const std::string& path = record.paths[static_cast<std::size_t>(id)];
      *pos++ = ' ';
      std::memcpy(pos, path.data(), path.size());
      pos += path.size();
    }
    std::copy(line_end.begin(), line_end.end(), pos);
    if (text.size() >= piece_size) {
      out.write_bytes(text);
      text.clear();
    }
  }
  if (!text.empty()) {
    out.write_bytes(text);
  }
}

} // namespace vesk
