// One string per header path for the whole run: the header lists and every
// source's dependencies refer to it by id, and a source records a header once
// however often its scan reaches it. Also the reading of a scanned file, the
// test of the chain of open files and the -x trace line of each file opened,
// which every scanner shares, and the message for a C include not found.
#include "host/abort.h"
#include "macros/macros.h"
#include "scan/shared.h"
#include "text/text.h"

#include <algorithm>

namespace vesk {

namespace {

int new_header_id(DependencyRecord& record, std::string path) {
  int id = static_cast<int>(record.paths.size());
  record.paths.push_back(std::move(path));
  record.marks.emplace_back();
  return id;
}

} // namespace

void record_dependency(DependencyRecord& record, std::vector<SourceEntry>& source_table,
                       int source_index, HeaderList list, std::string_view path) {
  auto found = record.ids.find(path);
  if (found == record.ids.end()) {
    found = record.ids.emplace(std::string(path), static_cast<int>(record.paths.size())).first;
    new_header_id(record, found->first);
  }
  record_header_id(record, source_table, source_index, list, found->second);
}

int header_id_for(DependencyRecord& record, ExpandedFiles& files, std::string_view path) {
  if (auto known = record.ids.find(path); known != record.ids.end()) {
    return known->second;
  }
  std::string key(path);
  int id = static_cast<int>(record.paths.size());
  if (record.one_header_per_file) {
    if (std::optional<FileId> file = files.file_id(key)) {
      auto [same_file, inserted] = record.ids_by_file.try_emplace(*file, id);
      if (!inserted) {
        id = same_file->second;
      }
    }
  }
  if (id == static_cast<int>(record.paths.size())) {
    new_header_id(record, key);
  }
  record.ids.emplace(std::move(key), id);
  return id;
}

void record_header_id(DependencyRecord& record, std::vector<SourceEntry>& source_table,
                      int source_index, HeaderList list, int id) {
  DependencyRecord::Marks& marks = record.marks[static_cast<std::size_t>(id)];
  // One header per file stays in the list that first recorded it.
  bool may_list = !record.one_header_per_file || (!marks.in_local && !marks.in_external);
  if (may_list && list == HeaderList::kLocal && !marks.in_local) {
    marks.in_local = true;
    record.local_headers.push_back(id);
  } else if (may_list && list == HeaderList::kExternal && !marks.in_external) {
    marks.in_external = true;
    record.external_headers.push_back(id);
  }
  if (marks.last_source != source_index) {
    marks.last_source = source_index;
    record.dep_bytes.add(source_table[static_cast<std::size_t>(source_index)].deps, id);
  }
}

void HeaderIdArena::move_and_add(HeaderIdList& list, int id) {
  constexpr std::size_t block_size = 64 * 1024;
  bool wide = list.wide_ || id >= narrow_limit;
  std::size_t needed = std::size_t{list.count_ + 1} * (wide ? 4 : 2);
  if (left_ < needed) {
    // A list longer than half a block gets a new block of twice its size.
    std::size_t size = std::max(block_size, 2 * needed);
    blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  HeaderIdList moved;
  moved.first_ = next_;
  moved.wide_ = wide;
  for (int kept : list) {
    put(moved, kept);
  }
  list = moved;
  put(list, id);
}

std::optional<FileContent> try_read_scanned_file(ScanContext& context, const std::string& path) {
  std::optional<FileContent> content = context.files.read_file(path);
  // A UTF-8 byte-order mark is no text of the first line, as the compilers
  // read it; left in, it hid an include on that line.
  if (content && content->bytes.view().starts_with("\xEF\xBB\xBF")) {
    content->bytes.remove_prefix(3);
  }
  return content;
}

FileContent read_scanned_file(ScanContext& context, const std::string& path) {
  std::optional<FileContent> content = try_read_scanned_file(context, path);
  if (!content) {
    print_out(context.files.host(), "vesk: can't read '%s'\n", path.c_str());
    abort_run();
  }
  return std::move(*content);
}

bool header_exists(ScanContext& context, std::string_view path) {
  return context.files.file_exists(path, context.rules.finds_hidden_names);
}

bool is_open_in_chain(const ScanContext& context, const FileId& id) {
  return context.open_chain.count(id) > 0;
}

void trace_file(ScanContext& context, std::string_view path) {
  if (!context.options.trace) {
    return;
  }
  std::string line = context.include_depth == 0
                         ? std::string("\n")
                         : std::string(static_cast<std::size_t>(context.include_depth), ' ');
  line.append(path);
  line.push_back('\n');
  context.files.host().write_out(line);
}

void print_missing_c_include(ScanContext& context, std::string_view path, int line_number,
                             std::string_view name, bool system) {
  std::string file(path);
  std::string include(name);
  if (system) {
    print_out(context.files.host(), "vesk: \"%s\", line %d: can't find <%s>\n", file.c_str(),
              line_number, include.c_str());
  } else {
    print_out(context.files.host(), "vesk: \"%s\", line %d: can't find \"%s\"\n", file.c_str(),
              line_number, include.c_str());
  }
}

} // namespace vesk
