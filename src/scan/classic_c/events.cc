// A C file reduced to its events under the classic rules. Only a line holding
// '#' can define a symbol, switch a conditional or include a file, so the file
// is searched for '#' and '/' rather than read line by line: the comment state
// changes only at a '/' ("/*" and "*/" both hold one, and neither pair can span
// a line end), and a line's number is the count of line ends before it. A file
// holding a NUL or a Ctrl-Z byte, which change lines as they are read, is read
// line by line. The conditionals after a file's last include are left out: they
// only decide which lines count, and no later line can hold an include.
#include "scan/classic_c/classic_c.h"
#include "scan/classic_patterns.h"
#include "text/text.h"

#include <algorithm>

namespace vesk {

namespace {

constexpr char ctrl_z = '\x1a';
constexpr std::string_view include_keyword = "#include";

// Collects a file's events, each name the index of its text among the
// file's names.
class EventCollector {
 public:
  explicit EventCollector(UnnamedEvents& collected) : collected_(collected) {}

  // The events of a line as read (without its line end) and without comments;
  // line_number() gives its number, which only an include keeps. The tests
  // before each parse only pass over lines that it would refuse.
  template <typename LineNumber>
  void add_line(std::string_view raw, std::string_view stripped, LineNumber line_number) {
    std::size_t raw_start = skip_blanks_at(raw, 0);
    if (raw_start + 1 < raw.size() && raw[raw_start] == '#' &&
        (raw[raw_start + 1] == 'd' || raw[raw_start + 1] == 'u')) {
      if (std::optional<DefinitionLine> definition = parse_definition_line(raw)) {
        add(definition->define ? CEventKind::kDefine : CEventKind::kUndefine, 0,
            keep_name(definition->name));
      }
    }
    std::size_t start = skip_blanks_at(stripped, 0);
    if (start + 1 >= stripped.size() || stripped[start] != '#' ||
        (stripped[start + 1] != 'i' && stripped[start + 1] != 'e')) {
      return;
    }
    std::string_view text = stripped.substr(start);
    if (!text.starts_with(include_keyword)) {
      ConditionalLine conditional = parse_conditional(stripped);
      Conditional directive = conditional.directive;
      if (directive == Conditional::kElse || directive == Conditional::kEndif) {
        add(conditional_kind(directive), 0, -1);
      } else if (directive != Conditional::kNone) {
        add(conditional_kind(directive), 0, keep_name(symbol_name_at(conditional.argument)));
      }
      return;
    }
    std::size_t opening = skip_blanks_at(text, include_keyword.size());
    char delimiter = opening < text.size() ? text[opening] : '\0';
    if (delimiter == '<' && match_c_include(stripped, '<', name_)) {
      add(CEventKind::kSystemInclude, line_number(), keep_name(name_));
    } else if (delimiter == '"' && match_c_include(stripped, '"', name_)) {
      add(CEventKind::kQuotedInclude, line_number(), keep_name(name_));
    }
  }

 private:
  static CEventKind conditional_kind(Conditional directive) {
    switch (directive) {
    case Conditional::kElif:
      return CEventKind::kElif;
    case Conditional::kIfndef:
      return CEventKind::kIfndef;
    case Conditional::kElse:
      return CEventKind::kElse;
    case Conditional::kEndif:
      return CEventKind::kEndif;
    default:
      return CEventKind::kIf;
    }
  }

  void add(CEventKind kind, int line_number, int value) {
    collected_.events.push_back(CEvent{kind, line_number, value});
  }
  int keep_name(std::string_view name) {
    collected_.spans.emplace_back(collected_.texts.size(), name.size());
    collected_.texts += name;
    return static_cast<int>(collected_.spans.size() - 1);
  }

  UnnamedEvents& collected_;
  std::string name_;
};

// The name of an event whose value is still the name's index.
std::string_view name_of(const UnnamedEvents& file, const CEvent& event) {
  const auto& [first, size] = file.spans[static_cast<std::size_t>(event.value)];
  return std::string_view(file.texts).substr(first, size);
}

int intern_name(ClassicNames& names, const UnnamedEvents& file, const CEvent& event) {
  std::string_view name = name_of(file, event);
  return is_include_kind(event.kind) ? names.includes.intern(name) : names.symbols.intern(name);
}

// The comment state of strip_comments carried over the whole file: the walk
// steps over a pair at once, so a '/' may already belong to the pair before.
class CommentWalk {
 public:
  explicit CommentWalk(std::string_view bytes) : bytes_(bytes), slash_(bytes.find('/')) {}

  bool in_comment = false;

  std::size_t next_slash() const { return slash_; }

  // Takes the comment state to the position, which must start a line.
  void advance_to(std::size_t limit) {
    while (slash_ < limit) {
      if (slash_ > next_ && bytes_[slash_ - 1] == '*') {
        in_comment = false;
        next_ = slash_ + 1;
      } else if (slash_ + 1 < bytes_.size() && bytes_[slash_ + 1] == '*') {
        in_comment = true;
        next_ = slash_ + 2;
      } else {
        next_ = slash_ + 1;
      }
      slash_ = bytes_.find('/', next_);
    }
  }

  // Goes on after a line whose comments the caller has removed.
  void skip_to(std::size_t line_end) {
    next_ = line_end;
    slash_ = bytes_.find('/', line_end);
  }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0; // where the walk takes its next step
  std::size_t slash_;    // the first '/' at or after next_
};

bool is_include(const CEvent& event) { return is_include_kind(event.kind); }

bool is_conditional(const CEvent& event) {
  return event.kind != CEventKind::kDefine && event.kind != CEventKind::kUndefine &&
         !is_include(event);
}

// The conditionals after the last include decide nothing that shows.
void drop_trailing_conditionals(std::vector<CEvent>& events) {
  auto last_include = std::find_if(events.rbegin(), events.rend(), is_include).base();
  events.erase(std::remove_if(last_include, events.end(), is_conditional), events.end());
}

void collect_by_lines(std::string_view bytes, EventCollector& collector) {
  LineSplitter lines(bytes);
  std::string raw;
  std::string stripped;
  bool in_comment = false;
  for (int line_number = 1; lines.next(raw); ++line_number) {
    std::string_view line = up_to_nul(raw);
    strip_comments(stripped, line, in_comment);
    collector.add_line(line, stripped, [line_number] { return line_number; });
  }
}

} // namespace

void strip_comments_fast(std::string& output, std::string_view input, bool& in_comment) {
  output.clear();
  std::size_t next = 0;
  while (true) {
    std::size_t slash = input.find('/', next);
    if (slash == std::string_view::npos) {
      if (!in_comment) {
        output.append(input.substr(next));
      }
      return;
    }
    if (slash > next && input[slash - 1] == '*') {
      if (!in_comment) {
        output.append(input.substr(next, slash - 1 - next));
      }
      in_comment = false;
      next = slash + 1;
      continue;
    }
    if (!in_comment) {
      output.append(input.substr(next, slash - next));
    }
    if (slash + 1 < input.size() && input[slash + 1] == '*') {
      in_comment = true;
      next = slash + 2;
      continue;
    }
    if (!in_comment) {
      output.push_back('/');
    }
    next = slash + 1;
  }
}

void collect_unnamed_c_events(std::string_view bytes, UnnamedEvents& collected) {
  collected.events.clear();
  collected.texts.clear();
  collected.spans.clear();
  std::vector<CEvent>& events = collected.events;
  EventCollector collector(collected);
  if (bytes.find('\0') != std::string_view::npos || bytes.find(ctrl_z) != std::string_view::npos) {
    collect_by_lines(bytes, collector);
    drop_trailing_conditionals(events);
    return;
  }
  CommentWalk walk(bytes);
  std::string stripped;
  std::size_t counted = 0; // the line ends before it are in line_number
  int line_number = 1;
  for (std::size_t hash = bytes.find('#'); hash != std::string_view::npos;) {
    std::size_t before = bytes.rfind('\n', hash);
    std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
    std::size_t line_end = bytes.find('\n', hash);
    bool has_line_feed = line_end != std::string_view::npos;
    if (!has_line_feed) {
      line_end = bytes.size();
    }
    std::string_view line = bytes.substr(line_start, line_end - line_start);
    if (has_line_feed && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    walk.advance_to(line_start);
    std::string_view without_comments;
    if (walk.next_slash() < line_end) {
      strip_comments_fast(stripped, line, walk.in_comment);
      walk.skip_to(line_end);
      without_comments = stripped;
    } else if (!walk.in_comment) {
      without_comments = line;
    }
    collector.add_line(line, without_comments, [&, line_start] {
      line_number += static_cast<int>(
          std::count(bytes.begin() + static_cast<std::ptrdiff_t>(counted),
                     bytes.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
      counted = line_start;
      return line_number;
    });
    if (!has_line_feed) {
      break;
    }
    hash = bytes.find('#', line_end);
  }
  drop_trailing_conditionals(events);
}

void name_c_events(const std::vector<UnnamedEvents*>& files, ClassicNames& names) {
  if (!names.shared) {
    for (UnnamedEvents* file : files) {
      for (CEvent& event : file->events) {
        if (event.value >= 0) {
          event.value = intern_name(names, *file, event);
        }
      }
    }
    return;
  }
  // The names the names hold are found without the lock; the events with
  // new names wait for one hold of it.
  std::vector<std::pair<UnnamedEvents*, std::size_t>> missing;
  for (UnnamedEvents* file : files) {
    for (std::size_t index = 0; index < file->events.size(); ++index) {
      CEvent& event = file->events[index];
      if (event.value < 0) {
        continue;
      }
      std::string_view name = name_of(*file, event);
      int id = is_include_kind(event.kind) ? names.includes.find(name) : names.symbols.find(name);
      if (id < 0) {
        missing.emplace_back(file, index);
      } else {
        event.value = id;
      }
    }
  }
  if (missing.empty()) {
    return;
  }
  std::lock_guard<BriefLock> guard(names.lock);
  for (auto [file, index] : missing) {
    CEvent& event = file->events[index];
    event.value = intern_name(names, *file, event);
  }
}

} // namespace vesk
