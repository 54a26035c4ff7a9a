// Makefile production: which makefile and template a run uses, the search for
// the template, the built-in default makefile, the ".bak" copies, the work
// file, and the generated SRCS, OBJS, HDRS and EXTHDRS definitions with their
// split form and the dependency section.
#pragma once

#include "host/host.h"
#include "macros/macros.h"
#include "scan/scan.h"
#include "sources/sources.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class CheckedWriter;

// Sets the unset names: the template from the -L and -l flags, the makefile to
// "Makefile". A makefile named by -f is defined as MAKEFILE in the makefile
// table before the copy pass.
void choose_makefile_names(std::optional<std::string>& makefile_name,
                           std::optional<std::string>& template_name, bool flag_respfile,
                           bool flag_library, MacroTables& macros);

// The first "DIR\NAME" found through USRLIB, LIB and MAKEPATH, else the
// template name itself.
std::string find_template(ExpandedFiles& files, const std::string& template_name);

// Copies an existing file to its ".bak" file line by line, its lines ending as
// the file's first line does (line_end_to_keep); nothing when the file cannot
// be opened. The copy replaces the previous backup when it is complete
// (Host::open_replace), unless the file changed while it was copied
// (end_if_changed). A file that would be its own backup is refused. Returns
// the line end the copy took, nothing when there was no file; sets read_stamp
// to the file's stamp from before it was read, nothing when there was none.
std::optional<LineEnd> backup_file(ExpandedFiles& files, const std::string& name,
                                   std::optional<FileStamp>& read_stamp);
// Ends the run with "vesk: '%s' changed during the run\n" when the file is no
// longer the one whose stamp was taken before the run read it: another file,
// another size or time of change, or a file where there was none.
void end_if_changed(ExpandedFiles& files, const std::string& name,
                    const std::optional<FileStamp>& read_stamp);
// The content of a file that backup_file would copy, with its refusals (a
// file that exists but cannot be read, a file that would be its own backup)
// but nothing written; nothing when there is no such file.
std::optional<FileContent> read_for_backup(ExpandedFiles& files, const std::string& name);
// The backup name: the name up to its first '.', then ".bak".
std::string backup_name(std::string_view name);
// Ends the run for a backup that cannot be opened for writing.
[[noreturn]] void refuse_unopened_backup(Host& host, const std::string& backup);

struct InputFile {
  std::unique_ptr<HostFile> file;
  std::string name; // for messages
};

// Where the files that a run writes into the project go, chosen once for the
// run: into the project (the backups, then the new files), or, for --check,
// nowhere in it: each new file is compared with the one it would replace, the
// difference is printed as a unified diff, and the status tells whether
// anything would change.
class OutputTarget {
 public:
  virtual ~OutputTarget() = default;
  // Before a file is replaced: its ".bak" copy (backup_file). Returns the
  // line end the file keeps; nothing when there is no file.
  virtual std::optional<LineEnd> back_up(const std::string& name) = 0;
  // The default makefile, bytes as they are to stand on disk, put in the
  // makefile's place, open for reading as the run's input; null when it
  // cannot be.
  virtual std::unique_ptr<HostFile> put_default_makefile(const std::string& name,
                                                         std::string_view bytes) = 0;
  // A file open for its whole new content (the makefile, a response file),
  // which takes effect when the file is closed, the old file kept whole until
  // then; null when it cannot be opened.
  virtual std::unique_ptr<HostFile> open_replace(const std::string& name) = 0;
  // The exit status of a run that completes: 0, or under --check 1 when a
  // file would change.
  virtual int status() const = 0;
};
std::unique_ptr<OutputTarget> make_project_target(ExpandedFiles& files);
// New content goes to scratch files in the work file's directory, removed
// again once compared. A file that does not exist compares as empty, and is a
// change even when its new content is empty too. The diff is written to
// diff_out's standard output; each file is named in it as the host finds it.
// A name that the run could not write (a directory, a FIFO, a name in a
// directory that does not exist) fails as it would in the run.
std::unique_ptr<OutputTarget> make_check_target(ExpandedFiles& files, Host& diff_out);

// The makefile, else a template, else a freshly written default makefile; never
// returns without an open file.
InputFile open_makefile_or_template(ExpandedFiles& files, OutputTarget& target,
                                    const std::string& makefile_name,
                                    const std::string& template_name, bool flag_quiet,
                                    bool flag_library);
// The built-in default makefile for a program or a library.
std::string default_makefile_text(bool flag_library);
// Opens the makefile for its rewritten text, which replaces the old one when
// the file is closed; ends the run when it cannot.
std::unique_ptr<HostFile> open_makefile_for_write(ExpandedFiles& files, OutputTarget& target,
                                                  const std::string& makefile_name);

struct WorkFile {
  std::unique_ptr<HostFile> file;
  std::string name;
};

// The directory of the work file: TMP, else TEMP, trimmed of trailing white
// space and of one final separator; the host's temporary directory when
// neither is set or the result is empty.
std::string work_file_directory(Host& host);
// Creates the work file new and exclusively under a unique name; ends the run
// with "vesk: can't open working file '%s'\n" when it cannot. A kept work file
// stays when the run ends early; a scratch one (--check) never outlives it.
WorkFile create_work_file(Host& host, CreatedFile kind);

// Defines SRCS, OBJS, HDRS and EXTHDRS in the makefile table; converts the
// source paths and header names in place (separators, then case).
void build_generated_definitions(MacroTables& macros, std::vector<SourceEntry>& source_table,
                                 DependencyRecord& record, const LanguageTable& languages,
                                 bool flag_backslash);
// Writes "=" and the value over lines of at most width characters.
void write_split_value(CheckedWriter& out, std::string_view value, int width);
// The "###" line and one line per source that has dependencies; runs after
// build_generated_definitions, which converted the header names.
void write_dependency_section(CheckedWriter& out, const std::vector<SourceEntry>& source_table,
                              const DependencyRecord& record, const LanguageTable& languages,
                              bool flag_backslash);

} // namespace vesk
