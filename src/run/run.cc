// The run sequence. The copy pass streams the makefile (or the template that
// stands in for it) into the work file while recording its definitions; the
// rewrite pass streams the work file back into the makefile, replacing the
// definitions given for the run, regenerating SRCS, OBJS, HDRS and EXTHDRS,
// and replacing everything from the "###" line on by the dependency section.
#include "run/run.h"

#include "host/abort.h"
#include "makefile/makefile.h"
#include "text/text.h"

#include <new>

namespace vesk {

namespace {

// The line up to its first '='; a line without one is its own name part.
std::string_view name_part(std::string_view line) { return line.substr(0, line.find('=')); }

// The value of an EXTOBJS or LIBS line: after its first '=', empty without one.
std::string_view value_after_equals(std::string_view line) {
  std::size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
}

void copy_name_list(LineReader& input, CheckedWriter& work, std::string_view& line, NameList& list,
                    void (*parse)(NameList&, std::string_view)) {
  parse(list, value_after_equals(up_to_nul(line)));
  while (ends_with_continuation(up_to_nul(line)) && input.read_line(line)) {
    work.copy_line(line, input.line_bytes());
    parse(list, skip_blanks(up_to_nul(line)));
  }
}

void copy_pass(RunState& state, LineReader& input, CheckedWriter& work) {
  std::string_view line;
  while (input.read_line(line)) {
    work.copy_line(line, input.line_bytes());
    std::string_view text = up_to_nul(line);
    std::string_view start = skip_blanks(text);
    if (is_macro_definition(text) && find_makefile_macro(state.macros, start) < 0) {
      define_makefile_macro(state.macros, text);
    }
    if (start.starts_with("LIBRARY")) {
      state.options.flag_library = true;
    }
    if (start.starts_with("RESPFILE")) {
      state.options.flag_respfile = true;
    }
    if (start.starts_with("EXTOBJS")) {
      copy_name_list(input, work, line, state.extra_objects, parse_extobjs);
    } else if (start.starts_with("LIBS")) {
      copy_name_list(input, work, line, state.libraries, parse_libs);
    }
  }
}

void skip_continuations(LineReader& input, std::string_view& line) {
  while (ends_with_continuation(up_to_nul(line)) && input.read_line(line)) {
  }
}

bool is_generated_name(std::string_view word) {
  return word == "SRCS" || word == "OBJS" || word == "HDRS" || word == "EXTHDRS";
}

// The first line that defines a name given for the run gets the given value;
// false for any other line.
bool write_given_definition(MacroTables& macros, std::string_view text, CheckedWriter& out) {
  int index = find_override_macro(macros, skip_blanks(text));
  if (index < 0 || macros.override_macros[static_cast<std::size_t>(index)].emitted) {
    return false;
  }
  MacroEntry& entry = macros.override_macros[static_cast<std::size_t>(index)];
  out.write(name_part(text));
  out.write("= ");
  out.write_line(entry.value);
  entry.emitted = true;
  return true;
}

// A line that defines SRCS, OBJS, HDRS or EXTHDRS gets the generated value,
// split under -S; false for any other line.
bool write_generated_definition(const RunState& state, std::string_view text, CheckedWriter& out) {
  std::string_view word = macro_name(text);
  if (!is_generated_name(word)) {
    return false;
  }
  int index = find_makefile_macro(state.macros, word); // build_generated_definitions made it
  const std::string& value = state.macros.makefile_macros[static_cast<std::size_t>(index)].value;
  out.write(name_part(text));
  if (state.options.flag_split) {
    write_split_value(out, value, state.options.split_width);
  } else {
    out.write("= ");
    out.write_line(value);
  }
  return true;
}

void rewrite_pass(RunState& state, LineReader& work, CheckedWriter& out) {
  std::string_view line;
  while (work.read_line(line)) {
    std::string_view text = up_to_nul(line);
    if (write_given_definition(state.macros, text, out) ||
        write_generated_definition(state, text, out)) {
      skip_continuations(work, line);
      continue;
    }
    if (line == "###") {
      return;
    }
    out.copy_line(line, work.line_bytes());
    while (ends_with_continuation(up_to_nul(line)) && work.read_line(line)) {
      out.copy_line(line, work.line_bytes());
    }
  }
}

// The rule set that DEPMODE names; any other value ends the run before the
// makefile is rewritten.
DepMode choose_dep_mode(RunState& state) {
  std::optional<std::string> value = macro_setting(state.macros, "DEPMODE");
  std::optional<DepMode> mode = parse_depmode(value);
  if (!mode) {
    print_out(state.host, "vesk: DEPMODE is '%s'; it must be classic, compiler or gcc\n",
              std::string(depmode_word(*value)).c_str());
    abort_run();
  }
  return *mode;
}

// The makefile's SUFFIX, CFLAGS, ASFLAGS and FFLAGS, and the EXTOBJS and LIBS
// given for the run.
void apply_settings(RunState& state) {
  if (std::optional<std::string> suffix = macro_setting(state.macros, "SUFFIX")) {
    parse_suffix_spec(state.languages, *suffix);
  }
  if (std::optional<std::string> cflags = macro_setting(state.macros, "CFLAGS")) {
    if (state.dep_mode == DepMode::kClassic) {
      parse_cflags(state.dirs, state.symbols, *cflags);
    } else {
      parse_compiler_cflags(state.dirs, state.symbols, *cflags);
    }
  }
  // Only gcc moves a directory that a system list names too; the Microsoft
  // C compilers search each list as given.
  if (state.dep_mode == DepMode::kGcc) {
    settle_compiler_dirs(state.dirs, state.files);
  }
  if (std::optional<std::string> asflags = macro_setting(state.macros, "ASFLAGS")) {
    parse_asflags(state.dirs, *asflags);
  }
  if (std::optional<std::string> fflags = macro_setting(state.macros, "FFLAGS")) {
    parse_fflags(state.dirs, *fflags);
  }
  // The -D symbols of CFLAGS are kept for every C source.
  keep_current_symbols(state.symbols);
  if (std::optional<std::string> extobjs = override_setting(state.macros, "EXTOBJS")) {
    state.extra_objects.clear();
    parse_extobjs(state.extra_objects, *extobjs);
  }
  if (std::optional<std::string> libs = override_setting(state.macros, "LIBS")) {
    state.libraries.clear();
    parse_libs(state.libraries, *libs);
  }
}

// The threads of the scan: as --jobs says, else one per processor.
int scan_job_count(RunState& state) {
  return state.options.jobs > 0 ? state.options.jobs : state.host.processor_count();
}

void scan_and_generate(RunState& state) {
  ScanContext context{state.files,
                      state.languages,
                      state.dirs,
                      state.symbols,
                      state.record,
                      state.source_table,
                      ScanOptions{state.options.flag_trace, state.options.flag_no_system, false,
                                  scan_job_count(state)},
                      0,
                      {},
                      scan_rules(state.dep_mode)};
  context.later = &state.later;
  scan_sources(context, override_setting(state.macros, "SRCS"), state.options.flag_recurse);
  build_generated_definitions(state.macros, state.source_table, state.record, state.languages,
                              state.options.flag_backslash);
}

void write_response_file(RunState& state, OutputTarget& target) {
  // A response file named like the makefile would replace the makefile just
  // written, and its backup the previous one.
  std::optional<FileId> respfile = state.files.file_id(state.respfile_name);
  if (respfile && respfile == state.files.file_id(*state.options.makefile_name)) {
    print_out(state.host, "vesk: response file '%s' is the makefile\n",
              state.respfile_name.c_str());
    abort_run();
  }
  // A new response file ends its lines as the makefile; one written over an
  // existing file as that file does.
  LineEnd line_end = target.back_up(state.respfile_name).value_or(state.makefile_line_end);
  state.options.flag_backslash = true;
  ResponseInput input{state.source_table, state.languages, state.extra_objects, state.libraries,
                      state.macros};
  bool library = state.options.flag_library;
  std::string text =
      library ? lib_response_text(state.files, input) : link_response_text(state.files, input);
  std::unique_ptr<HostFile> file = target.open_replace(state.respfile_name);
  if (!file) {
    if (library) {
      print_out(state.host, "vesk: can't open LIB.EXE response file '%s'\n",
                state.respfile_name.c_str());
    } else {
      print_out(state.host, "vesk: can't open LINK.EXE response file '%s'\n",
                state.respfile_name.c_str());
    }
    end_run(8);
  }
  CheckedWriter out(state.host, *file, state.respfile_name, line_end);
  out.write(text);
  out.close();
}

// Opens the makefile (or a template, or the default makefile it writes) and
// copies it into a new work file, recording its definitions on the way.
WorkFile copy_into_work_file(RunState& state, OutputTarget& target) {
  const Options& options = state.options;
  InputFile input =
      open_makefile_or_template(state.files, target, *options.makefile_name, *options.template_name,
                                options.flag_quiet, options.flag_library);
  // Under --check nothing of the run outlasts it, also when it ends early.
  WorkFile work = create_work_file(state.host, options.flag_check ? CreatedFile::CREATED_SCRATCH
                                                                  : CreatedFile::CREATED_KEPT);
  {
    LineReader reader(state.host, *input.file, input.name);
    state.makefile_line_end = reader.next_line_end().value_or(state.host.line_end());
    CheckedWriter work_out(state.host, *work.file, work.name, state.makefile_line_end);
    copy_pass(state, reader, work_out);
  }
  input.file->close();
  return work;
}

// Writes the new makefile from the work file, then the dependency section
// unless -d left it out.
void rewrite_makefile(RunState& state, OutputTarget& target, WorkFile& work) {
  const std::string& makefile_name = *state.options.makefile_name;
  std::unique_ptr<HostFile> output = open_makefile_for_write(state.files, target, makefile_name);
  CheckedWriter out(state.host, *output, makefile_name, state.makefile_line_end);
  {
    LineReader reader(state.host, *work.file, work.name);
    rewrite_pass(state, reader, out);
  }
  if (!state.options.flag_no_depend) {
    write_dependency_section(out, state.source_table, state.record, state.languages,
                             state.options.flag_backslash);
  }
  out.close();
}

int run_sequence(RunState& state, const std::vector<std::string>& arguments) {
  Host& host = state.host;
  host.install_interrupt_handler();
  Options& options = state.options;
  load_include_env(state.dirs, host);
  load_env_options(state);
  parse_options(state, arguments);
  keep_current_symbols(state.symbols);

  choose_makefile_names(options.makefile_name, options.template_name, options.flag_respfile,
                        options.flag_library, state.macros);
  std::unique_ptr<OutputTarget> target =
      options.flag_check ? make_check_target(state.files, state.console.underlying())
                         : make_project_target(state.files);
  target->back_up(*options.makefile_name);
  WorkFile work = copy_into_work_file(state, *target);
  state.dep_mode = choose_dep_mode(state);
  state.respfile_name = choose_respfile_name(options.respfile_name, state.macros);
  if (!work.file->rewind()) {
    print_out(host, "vesk: can't write '%s'\n", work.name.c_str());
    abort_run();
  }
  if (options.flag_prompt) {
    prompt_names(state);
  }
  apply_settings(state);
  scan_and_generate(state);

  rewrite_makefile(state, *target, work);
  work.file->close();
  host.remove_file(work.name);
  if (options.flag_respfile) {
    write_response_file(state, *target);
  }
  return target->status();
}

} // namespace

int run_vesk(Host& host, const std::vector<std::string>& arguments) {
  RunState state(host);
  try {
    return run_sequence(state, arguments);
  } catch (const std::bad_alloc&) {
    // Said where the run's messages go, standard error under --check.
    state.host.write_out(out_of_memory_line);
    abort_run();
  }
}

} // namespace vesk
