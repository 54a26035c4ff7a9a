// The files of a run. The makefile's backup is complete before anything else
// touches the makefile, so a run that ends early never loses it; each backup
// takes the place of the previous one only once it is complete; a makefile
// that exists but cannot be read is never mistaken for a missing one.
#include "host/abort.h"
#include "makefile/makefile.h"
#include "text/text.h"

#include <algorithm>

namespace vesk {

namespace {

// The default makefile; every '=' stands in column 15.
constexpr const char* default_head = "DEST          = .\n\n"
                                     "EXTHDRS       =\n\n"
                                     "HDRS          =\n\n"
                                     "SRCS          =\n\n"
                                     "OBJS          =\n\n"
                                     "CC            = cl\n\n"
                                     "MAKEFILE      = Makefile\n\n";

constexpr const char* default_library_rows = "LIBRARY       = a.lib\n\n"
                                             "$(LIBRARY):\t$(OBJS)\n"
                                             "\t\tdel $(LIBRARY) >nul\n"
                                             "\t\tlib $(LIBRARY) $(OBJS);\n\n"
                                             "install:\t$(LIBRARY)\n"
                                             "\t\tcopy $(LIBRARY) $(DEST) >nul\n";

constexpr const char* default_program_rows = "PROGRAM       = a.exe\n\n"
                                             "$(PROGRAM):\t$(OBJS)\n"
                                             "\t\t$(CC) -o $(PROGRAM) $(OBJS)\n\n"
                                             "install:\t$(PROGRAM)\n"
                                             "\t\tcopy $(PROGRAM) $(DEST) >nul\n";

// Pieces of a ';' list; runs of ';' and ';' at either end give no pieces.
std::vector<std::string> nonempty_pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    if (end > start) {
      pieces.emplace_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return pieces;
}

// The bytes of a file in order, a piece at a time, to be compared.
class PieceReader {
 public:
  explicit PieceReader(HostFile& file) : file_(file), piece_(64 * 1024, '\0') {}
  // Whether the next bytes of the file are these; they are taken.
  bool next_are(std::string_view bytes) {
    while (!bytes.empty()) {
      if (pos_ == size_ && !fill()) {
        return false;
      }
      std::size_t count = std::min(bytes.size(), size_ - pos_);
      if (std::string_view(piece_.data() + pos_, count) != bytes.substr(0, count)) {
        return false;
      }
      pos_ += count;
      bytes.remove_prefix(count);
    }
    return true;
  }
  bool at_end() { return pos_ == size_ && !fill(); }

 private:
  // False at the end and on an error alike: either way no more bytes.
  bool fill() {
    long got = file_.read(piece_.data(), piece_.size());
    if (got <= 0) {
      return false;
    }
    size_ = static_cast<std::size_t>(got);
    pos_ = 0;
    return true;
  }
  HostFile& file_;
  std::string piece_;
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
};

// The file's line end when its backup, an ordinary file other than the file
// itself, already holds just the copy it would be written with: the file's
// bytes, every line of which the copy writes back as it stands. Both files
// are read a piece at a time, the file as the copy pass reads it, so that
// nothing of its size is held.
std::optional<LineEnd> backup_holding_copy(ExpandedFiles& files, const std::string& name,
                                           const std::string& backup,
                                           const std::optional<FileStamp>& stamp) {
  std::optional<FileStamp> backup_stamp = files.file_stamp(backup);
  if (!stamp || !backup_stamp || backup_stamp->size != stamp->size ||
      backup_stamp->id == stamp->id || !files.file_exists(backup)) {
    return std::nullopt;
  }
  std::unique_ptr<HostFile> input = files.open_read(name);
  std::unique_ptr<HostFile> copy = input ? files.open_read(backup) : nullptr;
  if (!copy) {
    return std::nullopt;
  }
  LineReader lines(files.host(), *input, name);
  LineEnd line_end = lines.next_line_end().value_or(files.host().line_end());
  PieceReader held(*copy);
  std::string_view line;
  while (lines.read_line(line)) {
    if (!line_writes_back(line, lines.line_bytes(), line_end) ||
        !held.next_are(lines.line_bytes())) {
      return std::nullopt;
    }
  }
  if (!held.at_end()) {
    return std::nullopt;
  }
  return line_end;
}

} // namespace

void choose_makefile_names(std::optional<std::string>& makefile_name,
                           std::optional<std::string>& template_name, bool flag_respfile,
                           bool flag_library, MacroTables& macros) {
  if (!template_name) {
    template_name = flag_respfile ? (flag_library ? "Makefile.ll" : "Makefile.pp")
                                  : (flag_library ? "Makefile.l" : "Makefile.p");
  }
  if (!makefile_name) {
    makefile_name = "Makefile";
  } else {
    define_makefile_macro(macros, "MAKEFILE=" + *makefile_name);
  }
}

std::string find_template(ExpandedFiles& files, const std::string& template_name) {
  for (const char* variable : {"USRLIB", "LIB", "MAKEPATH"}) {
    std::optional<std::string> value = files.host().get_env(variable);
    if (!value) {
      continue;
    }
    for (const std::string& dir : nonempty_pieces(*value)) {
      std::string candidate = dir + "\\" + template_name;
      if (files.file_exists(candidate)) {
        return candidate;
      }
    }
  }
  return template_name;
}

std::string backup_name(std::string_view name) {
  return std::string(name.substr(0, name.find('.'))) + ".bak";
}

std::optional<FileContent> read_for_backup(ExpandedFiles& files, const std::string& name) {
  std::optional<FileContent> content = files.read_file(name);
  if (!content) {
    // A file that is there but cannot be read is never rewritten unbacked.
    if (files.file_exists(name)) {
      print_out(files.host(), "vesk: can't read '%s'\n", name.c_str());
      abort_run();
    }
    return std::nullopt;
  }
  if (files.file_id(backup_name(name)) == content->id) {
    print_out(files.host(), "vesk: can't back up '%s' onto itself\n", name.c_str());
    abort_run();
  }
  return content;
}

void refuse_unopened_backup(Host& host, const std::string& backup) {
  print_out(host, "vesk: cannot open file '%s'\n", backup.c_str());
  abort_run();
}

void end_if_changed(ExpandedFiles& files, const std::string& name,
                    const std::optional<FileStamp>& read_stamp) {
  if (files.file_stamp(name) != read_stamp) {
    print_out(files.host(), "vesk: '%s' changed during the run\n", name.c_str());
    abort_run();
  }
}

std::optional<LineEnd> backup_file(ExpandedFiles& files, const std::string& name,
                                   std::optional<FileStamp>& read_stamp) {
  // Taken before the file is read, so that an edit saved while it is read
  // shows as a change.
  read_stamp = files.file_stamp(name);
  std::string backup = backup_name(name);
  // A backup that already holds what it would be written with is left as it
  // is: on a run again with nothing changed, that is a write of the whole
  // file saved, and the backup's times stay those of its content.
  if (std::optional<LineEnd> kept = backup_holding_copy(files, name, backup, read_stamp)) {
    end_if_changed(files, name, read_stamp);
    return kept;
  }
  std::optional<FileContent> content = read_for_backup(files, name);
  if (!content) {
    end_if_changed(files, name, read_stamp);
    return std::nullopt;
  }
  LineEnd line_end = line_end_to_keep(files.host(), content->bytes.view());
  // Replaced whole, as the makefile is: an interrupt or a failed write while
  // the copy is made leaves the previous backup as it was, never part of one.
  std::unique_ptr<HostFile> file = files.open_replace(backup);
  if (!file) {
    refuse_unopened_backup(files.host(), backup);
  }
  CheckedWriter out(files.host(), *file, backup, line_end);
  out.write_lines(content->bytes.view());
  // A copy of a file that was saved meanwhile may be part old and part new;
  // dropped unclosed, it never takes the previous backup's place.
  end_if_changed(files, name, read_stamp);
  out.close();
  return line_end;
}

InputFile open_makefile_or_template(ExpandedFiles& files, OutputTarget& target,
                                    const std::string& makefile_name,
                                    const std::string& template_name, bool flag_quiet,
                                    bool flag_library) {
  if (std::unique_ptr<HostFile> makefile = files.open_read(makefile_name)) {
    return {std::move(makefile), makefile_name};
  }
  if (files.file_exists(makefile_name)) {
    print_out(files.host(), "vesk: can't open '%s'\n", makefile_name.c_str());
    abort_run();
  }
  std::string template_path = find_template(files, template_name);
  if (std::unique_ptr<HostFile> input = files.open_read(template_path)) {
    if (!flag_quiet) {
      print_out(files.host(), "vesk: creating %s from template %s\n", makefile_name.c_str(),
                template_path.c_str());
    }
    return {std::move(input), template_path};
  }
  // Nothing to go by: the default makefile ends its lines as the host does.
  std::unique_ptr<HostFile> written = target.put_default_makefile(
      makefile_name, with_line_end(default_makefile_text(flag_library), files.host().line_end()));
  if (!written) {
    abort_run();
  }
  return {std::move(written), makefile_name};
}

std::string default_makefile_text(bool flag_library) {
  return std::string(default_head) + (flag_library ? default_library_rows : default_program_rows) +
         "\n";
}

std::unique_ptr<HostFile> open_makefile_for_write(ExpandedFiles& files, OutputTarget& target,
                                                  const std::string& makefile_name) {
  std::unique_ptr<HostFile> file = target.open_replace(makefile_name);
  if (!file) {
    print_out(files.host(), "vesk: can't open '%s'\n", makefile_name.c_str());
    abort_run();
  }
  return file;
}

std::string work_file_directory(Host& host) {
  std::optional<std::string> dir = host.get_env("TMP");
  if (!dir) {
    dir = host.get_env("TEMP");
  }
  if (!dir) {
    return host.temp_directory();
  }
  std::string trimmed = *dir;
  while (trimmed.size() > 1 && is_blank(static_cast<unsigned char>(trimmed.back()))) {
    trimmed.pop_back();
  }
  if (!trimmed.empty() && (trimmed.back() == '\\' || trimmed.back() == '/')) {
    trimmed.pop_back();
  }
  return trimmed.empty() ? host.temp_directory() : trimmed;
}

WorkFile create_work_file(Host& host, CreatedFile kind) {
  std::string dir = work_file_directory(host);
  WorkFile work;
  work.file = host.create_unique(dir, "vesk", ".$$$", work.name, kind);
  if (!work.file) {
    print_out(host, "vesk: can't open working file '%s\\vesk.$$$'\n", dir.c_str());
    end_run(8);
  }
  return work;
}

} // namespace vesk
