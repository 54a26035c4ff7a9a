// Response files: the EXTOBJS and LIBS name lists, the response file's name,
// and the LINK.EXE and LIB.EXE formats.
#pragma once

#include "macros/macros.h"
#include "sources/sources.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

using NameList = std::vector<std::string>;

// Appends the words of an EXTOBJS or LIBS text; a word that is a single
// backslash ends the text.
void parse_extobjs(NameList& extra_objects, std::string_view text);
void parse_libs(NameList& libraries, std::string_view text);

// The name given with -L, else RESPFILE given for the run, else the
// makefile's RESPFILE, else "respfile" (then also defined as RESPFILE).
std::string choose_respfile_name(const std::optional<std::string>& respfile_name,
                                 MacroTables& macros);

struct ResponseInput {
  const std::vector<SourceEntry>& source_table;
  const LanguageTable& languages;
  const NameList& extra_objects;
  const NameList& libraries;
  const MacroTables& macros;
};

// The texts of the LINK.EXE and LIB.EXE response files. Every name is
// expanded here, before the run opens the file, so an unterminated reference
// ends the run without leaving an empty response file behind.
std::string link_response_text(ExpandedFiles& files, const ResponseInput& input);
std::string lib_response_text(ExpandedFiles& files, const ResponseInput& input);

} // namespace vesk
