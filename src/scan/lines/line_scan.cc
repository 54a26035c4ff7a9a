// The assembler, Fortran, Fortran 77 and COBOL scanners share one loop: the
// lines of a file are prepared (comments cut, comment lines emptied, COBOL's
// sequence area dropped) and read for include statements under the rules of
// its language, and each name is looked up, recorded and scanned in turn,
// depth first. The classic rules convert a prepared line to upper case and
// match one pattern at its start, so one line holds at most one statement;
// the compiler rules read the statements as the compilers do. These languages
// have no conditionals, so only the chain of open files stops a file that
// includes itself. Under the compiler rules a file reached under another
// spelling is scanned under the one that first reached it.
#include "macros/macros.h"
#include "scan/lines/lines.h"
#include "scan/lookups.h"
#include "scan/scan.h"
#include "text/text.h"

#include <memory>

namespace vesk {

void cut_asm_comment(std::string& output, std::string_view input) {
  output.assign(input.substr(0, input.find(';')));
}

void prepare_fortran_line(std::string& output, std::string_view input) {
  if (!input.empty() && (input[0] == '"' || input[0] == 'C' || input[0] == 'c')) {
    output.clear();
  } else {
    output.assign(input);
  }
}

void prepare_cobol_line(std::string& output, std::string_view input) {
  if (input.size() >= 7 && is_blank(static_cast<unsigned char>(input[6]))) {
    output.assign(input.substr(6));
  } else {
    output.clear();
  }
}

void prepare_cobol_reference_line(std::string& output, std::string_view input) {
  constexpr std::size_t tab_width = 8;
  constexpr std::size_t program_text_end = 72; // columns 73 on identify the line only
  if (input.find('\t') == std::string_view::npos) {
    prepare_cobol_line(output, input.substr(0, program_text_end));
    return;
  }
  std::string expanded;
  for (char c : input) {
    if (c == '\t') {
      expanded.append(tab_width - expanded.size() % tab_width, ' ');
    } else {
      expanded.push_back(c);
    }
  }
  prepare_cobol_line(output, std::string_view(expanded).substr(0, program_text_end));
}

StatementReader::StatementReader(const LineRules& rules, std::string_view bytes)
    : rules_(rules), lines_(bytes) {}

std::optional<IncludeStatement> StatementReader::next() {
  for (;;) {
    if (!line_read_) {
      std::optional<IncludeStatement> statement = rules_.read(position_);
      if (statement) {
        return statement;
      }
      line_read_ = true;
    }
    if (!lines_.next(raw_)) {
      StatementStage stage = position_.stage;
      position_.stage = StatementStage::kNone;
      position_.in_pseudo_text = false;
      if (!holds_statement(stage)) {
        return std::nullopt;
      }
      return std::move(position_.open);
    }
    ++position_.line_number;
    rules_.prepare(prepared_, up_to_nul(raw_));
    position_.line = prepared_;
    position_.at = 0;
    line_read_ = false;
  }
}

namespace {

// The classic rules: the line preparation, then the conversion to upper case;
// the pattern matched once at the start of the line; the lookup by the name
// alone.
template <Preparation prepare> void prepare_upper(std::string& output, std::string_view input) {
  prepare(output, input);
  upper_case(output);
}

template <const Pattern& pattern>
std::optional<IncludeStatement> read_pattern(ReadPosition& position) {
  if (position.at >= position.line.size()) {
    return std::nullopt;
  }
  position.at = position.line.size();
  std::string name;
  if (!match_statement(position.line, pattern, name)) {
    return std::nullopt;
  }
  return IncludeStatement{std::move(name), std::string(), position.line_number};
}

template <std::optional<std::string> (*find)(ScanContext&, std::string_view)>
std::optional<std::string> find_by_name(ScanContext& context, std::string_view /*directory*/,
                                        const IncludeStatement& statement) {
  return find(context, statement.name);
}

// The compiler rules' lookups: by the name and the directory of the file
// that holds the statement; COBOL's by the name and its library.
template <std::optional<std::string> (*find)(ScanContext&, std::string_view, std::string_view)>
std::optional<std::string> find_beside(ScanContext& context, std::string_view directory,
                                       const IncludeStatement& statement) {
  return find(context, directory, statement.name);
}

std::optional<std::string> find_in_library(ScanContext& context, std::string_view /*directory*/,
                                           const IncludeStatement& statement) {
  return find_compiler_cobol_copy(context, statement.name, statement.library);
}

// One file being read; the files of the current chain of includes stand on an
// explicit stack, so a chain of any depth never exhausts the call stack.
struct OpenFile {
  OpenFile(const LineRules& rules, std::string file_path, FileContent file_content)
      : path(std::move(file_path)), content(std::move(file_content)),
        statements(rules, content.bytes) {}
  std::string path;
  FileContent content;
  StatementReader statements;
};

} // namespace

void scan_line_file(const LineRules& rules, ScanContext& context, int source_index,
                    const std::string& path) {
  std::vector<std::unique_ptr<OpenFile>> chain;
  auto enter = [&](const std::string& file_path) {
    trace_file(context, file_path);
    FileContent content = read_scanned_file(context, file_path);
    if (is_open_in_chain(context, content.id)) {
      return;
    }
    context.open_chain.insert(content.id);
    ++context.include_depth;
    chain.push_back(std::make_unique<OpenFile>(rules, file_path, std::move(content)));
  };
  enter(path);
  while (!chain.empty()) {
    OpenFile& file = *chain.back();
    std::optional<IncludeStatement> statement = file.statements.next();
    if (!statement) {
      --context.include_depth;
      context.open_chain.erase(file.content.id);
      chain.pop_back();
      continue;
    }
    std::optional<std::string> found = rules.lookup(context, directory_of(file.path), *statement);
    if (!found) {
      print_out(context.files.host(), "vesk: \"%s\", line %d: can't find %s\n", file.path.c_str(),
                statement->line_number, statement->name.c_str());
      continue;
    }
    int id = header_id_for(context.record, context.files, *found);
    record_header_id(context.record, context.source_table, source_index, HeaderList::kLocal, id);
    // The path that first reached the file, which a later lookup beside it uses.
    enter(context.record.paths[static_cast<std::size_t>(id)]);
  }
}

const LineRules classic_asm_rules{prepare_upper<cut_asm_comment>, read_pattern<asm_pattern>,
                                  find_by_name<find_asm_include>};
const LineRules classic_fortran_rules{prepare_upper<prepare_fortran_line>,
                                      read_pattern<fortran_pattern>,
                                      find_by_name<find_fortran_include>};
const LineRules classic_f77_rules{prepare_upper<prepare_fortran_line>, read_pattern<f77_pattern>,
                                  find_by_name<find_f77_include>};
const LineRules classic_cobol_rules{prepare_upper<prepare_cobol_line>, read_pattern<cobol_pattern>,
                                    find_by_name<find_cobol_copy>};

const LineRules compiler_asm_rules{cut_asm_comment, read_asm_include,
                                   find_beside<find_compiler_asm_include>};
const LineRules compiler_fortran_rules{prepare_fortran_line, read_fortran_include,
                                       find_beside<find_compiler_fortran_include>};
const LineRules compiler_f77_rules{prepare_fortran_line, read_f77_include,
                                   find_beside<find_compiler_f77_include>};
const LineRules compiler_cobol_rules{prepare_cobol_reference_line, read_cobol_copy,
                                     find_in_library};

} // namespace vesk
