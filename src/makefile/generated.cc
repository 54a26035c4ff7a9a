// Every name written into the makefile has its separators fixed and its
// letters lowered outside macro references; the stored paths are converted in
// place, so the response files later see the same names.
#include "makefile/makefile.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

// "NAME=", with room for a value of this size after it.
std::string definition_of(std::string_view name, std::size_t value_size) {
  std::string text;
  text.reserve(name.size() + 1 + value_size);
  text.append(name);
  text += '=';
  return text;
}

std::string header_definition(std::string_view name, DependencyRecord& record,
                              const std::vector<int>& ids, bool flag_backslash) {
  std::size_t size = 0;
  for (int id : ids) {
    size += 1 + record.paths[static_cast<std::size_t>(id)].size();
  }
  std::string text = definition_of(name, size);
  for (int id : ids) {
    text += ' ';
    text += convert_output_name(record.paths[static_cast<std::size_t>(id)], flag_backslash);
  }
  return text;
}

} // namespace

void build_generated_definitions(MacroTables& macros, std::vector<SourceEntry>& source_table,
                                 DependencyRecord& record, const LanguageTable& languages,
                                 bool flag_backslash) {
  // Each definition is made in place, in room made for it once.
  std::size_t paths_size = 0;
  for (const SourceEntry& source : source_table) {
    paths_size += 1 + source.path.size();
  }
  std::string sources = definition_of("SRCS", paths_size);
  for (SourceEntry& source : source_table) {
    sources += ' ';
    sources += convert_output_name(source.path, flag_backslash);
  }
  define_makefile_macro(macros, sources);

  bool objdir =
      find_makefile_macro(macros, "OBJDIR") >= 0 || find_override_macro(macros, "OBJDIR") >= 0;
  std::string_view object_prefix = objdir ? " $(OBJDIR)\\" : " ";
  std::size_t longest_suffix = 0;
  for (const std::string& suffix : languages.object_suffixes) {
    longest_suffix = std::max(longest_suffix, suffix.size());
  }
  std::string objects = definition_of(
      "OBJS", paths_size + source_table.size() * (object_prefix.size() - 1 + longest_suffix));
  for (const SourceEntry& source : source_table) {
    std::string object = object_name(languages, source.path);
    objects += object_prefix;
    objects += convert_output_name(object, flag_backslash);
  }
  define_makefile_macro(macros, objects);
  define_makefile_macro(macros,
                        header_definition("HDRS", record, record.local_headers, flag_backslash));
  define_makefile_macro(
      macros, header_definition("EXTHDRS", record, record.external_headers, flag_backslash));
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

namespace {

// A name no longer than this is copied as a piece of just this size, what
// follows it in the copy overwritten by what comes next or cut off.
constexpr std::size_t short_name_size = 32;

// Each header's name after a space, as the dependency lines give it, one
// after another in the order of the header ids, with room after the last to
// copy it as a short name.
struct SpacedNames {
  std::string text;
  std::vector<std::size_t> starts; // the last is the end of the last name
};

SpacedNames spaced_names(const DependencyRecord& record) {
  SpacedNames names;
  names.starts.reserve(record.paths.size() + 1);
  for (const std::string& path : record.paths) {
    names.starts.push_back(names.text.size());
    names.text += ' ';
    names.text += path;
  }
  names.starts.push_back(names.text.size());
  names.text.append(short_name_size, ' ');
  return names;
}

// Copies the name with id to pos, where at least short_name_size bytes are
// free; returns the end of the copy.
char* put_spaced_name(char* pos, const SpacedNames& names, int id) {
  std::size_t start = names.starts[static_cast<std::size_t>(id)];
  std::size_t size = names.starts[static_cast<std::size_t>(id) + 1] - start;
  const char* name = names.text.data() + start;
  if (size <= short_name_size) {
    std::memcpy(pos, name, short_name_size);
  } else {
    std::memcpy(pos, name, size);
  }
  return pos + size;
}

} // namespace

void write_dependency_section(CheckedWriter& out, const std::vector<SourceEntry>& source_table,
                              const DependencyRecord& record, const LanguageTable& languages,
                              bool flag_backslash) {
  out.write_line("###");
  std::string_view line_end = out.line_end_text();
  // Every header is in HDRS or EXTHDRS, whose names are converted already.
  const SpacedNames names = spaced_names(record);
  // Whole lines, their line ends made, go out in pieces of about this size.
  // Large against the file's buffer, so that most of each piece goes to the
  // system from here rather than through that buffer.
  constexpr std::size_t piece_size = 256 * 1024;
  std::string text;
  text.reserve(2 * piece_size);
  std::string object;
  for (const SourceEntry& source : source_table) {
    if (source.deps.empty()) {
      continue;
    }
    object = object_name(languages, source.path);
    convert_output_name(object, flag_backslash);
    std::size_t size = object.size() + 1 + line_end.size();
    for (int id : source.deps) {
      size += names.starts[static_cast<std::size_t>(id) + 1] -
              names.starts[static_cast<std::size_t>(id)];
    }
    std::size_t line_at = text.size();
    text.resize(line_at + size + short_name_size);
    char* pos = std::copy(object.begin(), object.end(), text.data() + line_at);
    *pos++ = ':';
    for (int id : source.deps) {
      pos = put_spaced_name(pos, names, id);
    }
    std::copy(line_end.begin(), line_end.end(), pos);
    text.resize(line_at + size);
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
