// Response files are written with backslashes in every converted path. Source
// objects and the EXTOBJS and LIBS words are expanded and converted; PROGRAM,
// LIBRARY and LDFLAGS are only expanded, keeping their case and separators.
#include "respfile/respfile.h"

#include "host/abort.h"
#include "text/text.h"

namespace vesk {

namespace {

void parse_words(NameList& list, std::string_view text) {
  for (std::string_view word : split_words(up_to_nul(text))) {
    if (word == "\\") {
      return;
    }
    list.emplace_back(word);
  }
}

// A macro that is not set gives an empty string, so callers can append the result without testing
// it.
std::string expanded_setting(ExpandedFiles& files, const MacroTables& macros,
                             std::string_view name) {
  std::optional<std::string> value = macro_setting(macros, name);
  return value ? expand_macros(files.host(), macros, *value) : std::string();
}

// Expansion comes first, so that separators brought in by macro values are converted along with
// the rest of the name.
std::string converted(ExpandedFiles& files, const MacroTables& macros, std::string_view name) {
  std::string text = expand_macros(files.host(), macros, name);
  return convert_output_name(text, true);
}

// Yields one object name per source entry, in table order.
std::vector<std::string> source_objects(ExpandedFiles& files, const ResponseInput& input) {
  std::vector<std::string> objects;
  for (const SourceEntry& source : input.source_table) {
    objects.push_back(converted(files, input.macros, object_name(input.languages, source.path)));
  }
  return objects;
}

std::vector<std::string> converted_list(ExpandedFiles& files, const MacroTables& macros,
                                        const NameList& list) {
  std::vector<std::string> names;
  for (const std::string& name : list) {
    names.push_back(converted(files, macros, name));
  }
  return names;
}

// Joins the names, each but the last followed by the separator.
std::string joined(const std::vector<std::string>& names, std::string_view prefix,
                   std::string_view separator) {
  std::string text;
  for (std::size_t index = 0; index < names.size(); ++index) {
    text += prefix;
    text += names[index];
    // No separator follows the last name, so a caller that appends a second list must add one
    // itself.
    if (index + 1 < names.size()) {
      text += separator;
    }
  }
  return text;
}

} // namespace

void parse_extobjs(NameList& extra_objects, std::string_view text) {
  parse_words(extra_objects, text);
}

void parse_libs(NameList& libraries, std::string_view text) { parse_words(libraries, text); }

std::string choose_respfile_name(const std::optional<std::string>& respfile_name,
                                 MacroTables& macros) {
  if (respfile_name) {
    return *respfile_name;
  }
  if (std::optional<std::string> value = macro_setting(macros, "RESPFILE")) {
    return *value;
  }
  // Records the default, so that later lookups of RESPFILE find the name returned here.
  define_makefile_macro(macros, "RESPFILE=respfile");
  return "respfile";
}

std::string link_response_text(ExpandedFiles& files, const ResponseInput& input) {
  std::vector<std::string> extras = converted_list(files, input.macros, input.extra_objects);
  std::vector<std::string> objects = source_objects(files, input);
  std::vector<std::string> libraries = converted_list(files, input.macros, input.libraries);
  std::string text = joined(extras, "", "+\n");
  // The joining separator is needed only between two non-empty lists: a.obj and b.obj give
  // "a.obj+", then "b.obj", while a single list gets no dangling "+".
  if (!extras.empty() && !objects.empty()) {
    text += "+\n";
  }
  text += joined(objects, "", "+\n");
  text += "\n";
  text += expanded_setting(files, input.macros, "PROGRAM");
  text += expanded_setting(files, input.macros, "LDFLAGS");
  // The first newline ends the run file line; the second leaves LINK's list file line empty, so
  // that the libraries land on the line after it.
  text += "\n\n";
  text += joined(libraries, "", "+\n");
  return text;
}

std::string lib_response_text(ExpandedFiles& files, const ResponseInput& input) {
  std::vector<std::string> extras = converted_list(files, input.macros, input.extra_objects);
  std::vector<std::string> objects = source_objects(files, input);
  std::string text = expanded_setting(files, input.macros, "LIBRARY");
  // Tests whether LDFLAGS is set, not whether it has text: an empty setting still adds the space.
  if (macro_setting(input.macros, "LDFLAGS")) {
    text += ' ';
    text += expanded_setting(files, input.macros, "LDFLAGS");
  }
  // The Y has its own line, as the answer to LIB's question whether to create a library that does
  // not exist.
  text += "\nY\n";
  text += joined(extras, "", " &\n");
  if (!extras.empty() && !objects.empty()) {
    text += " &\n";
  }
  // The prefix is LIB's add command and "&" continues the line: a.obj and b.obj become "+a.obj &",
  // then "+b.obj".
  text += joined(objects, "+", " &\n");
  // The semicolon makes LIB take its defaults for the remaining prompts.
  text += ";\n";
  return text;
}

} // namespace vesk
