// The assembler, Fortran, Fortran 77 and COBOL scanners share one loop: each
// line is prepared (comments cut, comment lines emptied, COBOL's sequence area
// dropped), converted to upper case and matched against the member's pattern.
// These languages have no conditionals, so only the chain of open files stops
// a file that includes itself.
#include <memory>

#include "macros/macros.h"
#include "scan/scan.h"
#include "text/text.h"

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

using Lookup = std::optional<std::string> (*)(ScanContext&, std::string_view);
using Preparation = void (*)(std::string&, std::string_view);

struct LineRules {
  Preparation prepare;
  const Pattern& pattern;
  Lookup lookup;
};

namespace {

// One file being read; the files of the current chain of includes stand on an
// explicit stack, so a chain of any depth never exhausts the call stack.
struct OpenFile {
  OpenFile(std::string file_path, FileContent file_content)
      : path(std::move(file_path)), content(std::move(file_content)), lines(content.bytes) {}
  std::string path;
  FileContent content;
  LineSplitter lines;
  int line_number = 0;
};

}  // namespace

void scan_line_file(const LineRules& scanner, ScanContext& context, int source_index,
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
    chain.push_back(std::make_unique<OpenFile>(file_path, std::move(content)));
  };
  enter(path);
  std::string raw;
  std::string prepared;
  std::string name;
  while (!chain.empty()) {
    OpenFile& file = *chain.back();
    if (!file.lines.next(raw)) {
      --context.include_depth;
      context.open_chain.erase(file.content.id);
      chain.pop_back();
      continue;
    }
    ++file.line_number;
    scanner.prepare(prepared, up_to_nul(raw));
    upper_case(prepared);
    if (!match_statement(prepared, scanner.pattern, name)) {
      continue;
    }
    std::optional<std::string> found = scanner.lookup(context, name);
    if (!found) {
      print_out(context.files.host(), "vesk: \"%s\", line %d: can't find %s\n",
                file.path.c_str(), file.line_number, name.c_str());
      continue;
    }
    record_dependency(context.record, context.source_table, source_index, HeaderList::kLocal,
                      *found);
    enter(*found);
  }
}

const LineRules classic_asm_rules{cut_asm_comment, asm_pattern, find_asm_include};
const LineRules classic_fortran_rules{prepare_fortran_line, fortran_pattern,
                                      find_fortran_include};
const LineRules classic_f77_rules{prepare_fortran_line, f77_pattern, find_f77_include};
const LineRules classic_cobol_rules{prepare_cobol_line, cobol_pattern, find_cobol_copy};

// The compiler rules' lookups and statement forms are not in yet: they read
// as the classic ones do.
const LineRules compiler_asm_rules = classic_asm_rules;
const LineRules compiler_fortran_rules = classic_fortran_rules;
const LineRules compiler_f77_rules = classic_f77_rules;
const LineRules compiler_cobol_rules = classic_cobol_rules;

void scan_asm_file(ScanContext& context, int source_index, const std::string& path) {
  scan_line_file(classic_asm_rules, context, source_index, path);
}

void scan_fortran_file(ScanContext& context, int source_index, const std::string& path) {
  scan_line_file(classic_fortran_rules, context, source_index, path);
}

void scan_f77_file(ScanContext& context, int source_index, const std::string& path) {
  scan_line_file(classic_f77_rules, context, source_index, path);
}

void scan_cobol_file(ScanContext& context, int source_index, const std::string& path) {
  scan_line_file(classic_cobol_rules, context, source_index, path);
}

}  // namespace vesk
