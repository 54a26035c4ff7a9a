// Response files: the EXTOBJS and LIBS name lists, the response file's name,
// and the LINK.EXE and LIB.EXE formats.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/macros.h"
#include "sources/sources.h"

namespace vesk {

class OutputTarget;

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

// Each writes its file through the target or ends the run with its message
// and status 8.
void write_link_response(ExpandedFiles& files, OutputTarget& target,
                         const std::string& respfile_name, const ResponseInput& input);
void write_lib_response(ExpandedFiles& files, OutputTarget& target,
                        const std::string& respfile_name, const ResponseInput& input);

}  // namespace vesk
