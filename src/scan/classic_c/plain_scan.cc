// The classic rules' plain C scan, which the tests set against the cached one
// (the option reread): it reads a file line by line. A block comment may span
// lines; an include inside it is not seen. Definition lines are taken from the
// raw line, whatever the conditionals say; the conditionals switch lines off by
// the innermost level alone, and "#if" is read as "#ifdef". A file that is
// already open in the current chain of includes is not scanned again.
#include "macros/macros.h"
#include "scan/classic_c/classic_c.h"
#include "scan/classic_patterns.h"
#include "scan/lookups.h"
#include "text/text.h"

namespace vesk {

void strip_comments(std::string& output, std::string_view input, bool& in_comment) {
  output.clear();
  std::size_t pos = 0;
  while (pos < input.size()) {
    if (input.compare(pos, 2, "/*") == 0) {
      in_comment = true;
      pos += 2;
    } else if (input.compare(pos, 2, "*/") == 0) {
      in_comment = false;
      pos += 2;
    } else {
      if (!in_comment) {
        output.push_back(input[pos]);
      }
      ++pos;
    }
  }
}

ConditionalLine parse_conditional(std::string_view line) {
  std::string_view directive = skip_blanks(line);
  if (directive.empty() || directive[0] != '#') {
    return {};
  }
  std::size_t word_end = 0;
  while (word_end < directive.size() &&
         !is_blank(static_cast<unsigned char>(directive[word_end]))) {
    ++word_end;
  }
  std::string_view argument = skip_blanks(directive.substr(word_end));
  if (keyword_at(directive, "#ifdef") || keyword_at(directive, "#if")) {
    return {Conditional::kIf, argument};
  }
  if (keyword_at(directive, "#elif")) {
    return {Conditional::kElif, argument};
  }
  if (keyword_at(directive, "#ifndef")) {
    return {Conditional::kIfndef, argument};
  }
  if (keyword_at(directive, "#else")) {
    return {Conditional::kElse, argument};
  }
  if (keyword_at(directive, "#endif")) {
    return {Conditional::kEndif, argument};
  }
  return {};
}

void pp_conditional(std::string& line, std::vector<char>& cond_stack, const PpSymbols& symbols) {
  ConditionalLine conditional = parse_conditional(line);
  auto defined = [&] { return find_pp_symbol(symbols, conditional.argument) >= 0; };
  switch (conditional.directive) {
  case Conditional::kIf:
    cond_stack.push_back(defined() ? 1 : 0);
    break;
  case Conditional::kElif:
    if (cond_stack.back() == 0) {
      cond_stack.back() = defined() ? 1 : 0;
    }
    break;
  case Conditional::kIfndef:
    cond_stack.push_back(defined() ? 0 : 1);
    break;
  case Conditional::kElse:
    cond_stack.back() = cond_stack.back() == 1 ? 0 : 1;
    break;
  case Conditional::kEndif:
    // An #endif with no open level leaves level 0 switched on.
    if (cond_stack.size() > 1) {
      cond_stack.pop_back();
    }
    break;
  case Conditional::kNone:
    break;
  }
  if (cond_stack.back() == 0) {
    line.resize(skip_blanks_at(line, 0));
  }
}

namespace {

// Looks up, records and scans the file of one include statement.
void follow_c_include(ScanContext& context, int source_index, const std::string& path,
                      int line_number, const std::string& name, bool system) {
  std::optional<std::string> found =
      system ? find_system_header(context, name) : find_quoted_header(context, name);
  if (!found) {
    print_missing_c_include(context, path, line_number, name, system);
    return;
  }
  record_dependency(context.record, context.source_table, source_index,
                    system ? HeaderList::kExternal : HeaderList::kLocal, *found);
  scan_c_file(context, source_index, *found);
}

} // namespace

void scan_c_file(ScanContext& context, int source_index, const std::string& path) {
  trace_file(context, path);
  FileContent content = read_scanned_file(context, path);
  if (is_open_in_chain(context, content.id)) {
    return;
  }
  context.open_chain.insert(content.id);
  ++context.include_depth;
  bool in_comment = false;
  std::vector<char> cond_stack{1};
  std::string raw;
  std::string stripped;
  std::string name;
  LineSplitter lines(content.bytes.view());
  for (int line_number = 1; lines.next(raw); ++line_number) {
    std::string_view line = up_to_nul(raw);
    strip_comments(stripped, line, in_comment);
    pp_define_line(context.symbols, line);
    pp_conditional(stripped, cond_stack, context.symbols);
    if (!context.options.no_system && match_statement(stripped, c_system_pattern, name)) {
      follow_c_include(context, source_index, path, line_number, name, true);
    }
    if (match_statement(stripped, c_quoted_pattern, name)) {
      follow_c_include(context, source_index, path, line_number, name, false);
    }
  }
  --context.include_depth;
  context.open_chain.erase(content.id);
}

} // namespace vesk
