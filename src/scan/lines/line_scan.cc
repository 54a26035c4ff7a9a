// The assembler, Fortran, Fortran 77 and COBOL scanners share one loop: the
// lines of a file are prepared and read for include statements under the
// rules of its language, and each name is looked up, recorded and scanned in
// turn, depth first. These languages have no conditionals, so only the chain
// of open files stops a file that includes itself. Under the compiler rules a
// file reached under another spelling is scanned under the one that first
// reached it.
#include "macros/macros.h"
#include "scan/lines/lines.h"
#include "scan/lookups.h"
#include "text/text.h"

#include <memory>

namespace vesk {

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

// One file being read; the files of the current chain of includes stand on an
// explicit stack, so a chain of any depth never exhausts the call stack.
struct OpenFile {
  OpenFile(const LineRules& rules, std::string file_path, FileContent file_content)
      : path(std::move(file_path)), content(std::move(file_content)),
        statements(rules, content.bytes.view()) {}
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

} // namespace vesk
