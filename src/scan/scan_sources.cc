// The scan of a run's sources: each source goes to the scanner of its kind
// under the rule set that DEPMODE chose. Pascal and Basic sources have no
// scanner; a listed source that no longer exists gets its message and no
// dependencies.
#include "macros/macros.h"
#include "scan/classic_c/classic_c.h"
#include "scan/compiler_c/compiler_c.h"
#include "scan/lines/lines.h"
#include "scan/shared.h"
#include "text/text.h"

namespace vesk {

namespace {

// The rule sets on one screen. By LanguageKind: C, assembler, Fortran,
// Pascal, Basic, Fortran 77, COBOL.
const ScanRules classic_rules{make_classic_c_scanner,
                              make_classic_thread_share,
                              {nullptr, &classic_asm_rules, &classic_fortran_rules, nullptr,
                               nullptr, &classic_f77_rules, &classic_cobol_rules},
                              scan_line_file,
                              false,
                              false};
const ScanRules compiler_rules{make_compiler_c_scanner,
                               make_compiler_thread_share,
                               {nullptr, &compiler_asm_rules, &compiler_fortran_rules, nullptr,
                                nullptr, &compiler_f77_rules, &compiler_cobol_rules},
                               scan_line_file,
                               true,
                               true};
const ScanRules gcc_rules{make_gcc_c_scanner,
                          make_compiler_thread_share,
                          {nullptr, &compiler_asm_rules, &compiler_fortran_rules, nullptr, nullptr,
                           &compiler_f77_rules, &compiler_cobol_rules},
                          scan_line_file,
                          true,
                          true};

std::string_view trim_blanks(std::string_view text) {
  text = skip_blanks(text);
  while (!text.empty() && is_blank(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

} // namespace

std::string_view depmode_word(std::string_view value) {
  return trim_blanks(value.substr(0, value.find('#')));
}

std::optional<DepMode> parse_depmode(std::optional<std::string_view> value) {
  std::string_view mode = value ? depmode_word(*value) : std::string_view();
  if (mode.empty() || equals_ignoring_case(mode, "classic")) {
    return DepMode::kClassic;
  }
  if (equals_ignoring_case(mode, "compiler")) {
    return DepMode::kCompiler;
  }
  if (equals_ignoring_case(mode, "gcc")) {
    return DepMode::kGcc;
  }
  return std::nullopt;
}

const ScanRules& scan_rules(DepMode mode) {
  switch (mode) {
  case DepMode::kCompiler:
    return compiler_rules;
  case DepMode::kGcc:
    return gcc_rules;
  default:
    return classic_rules;
  }
}

void scan_sources(ScanContext& context, const std::optional<std::string>& srcs_override,
                  bool recurse) {
  context.source_table = srcs_override
                             ? split_source_list(context.languages, *srcs_override)
                             : collect_directory_sources(context.files, context.languages, recurse);
  context.record.one_header_per_file = context.rules.one_header_per_file;
  scan_source_table(context);
}

} // namespace vesk
