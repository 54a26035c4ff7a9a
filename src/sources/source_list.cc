// Sources come from an SRCS value given for the run, else from the listing of
// the current directory (with -r its subdirectories too, depth first, each
// real directory once). Listed paths are lower-cased and joined with
// backslashes; the host delivers names in byte order, so the list is the same
// on every machine.
#include "macros/macros.h"
#include "sources/sources.h"
#include "text/text.h"

#include <set>
#include <utility>

namespace vesk {

namespace {

struct IdLess {
  bool operator()(const FileId& a, const FileId& b) const {
    return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
  }
};

// Appends the files of the directory to paths, lower-cased, and with recurse
// enters its subdirectories in place; a directory already in entered (by
// identity, however a link reached it) is passed over, so link loops end.
void list_into(Host& host, const std::string& directory, bool recurse,
               std::set<FileId, IdLess>& entered, std::vector<std::string>& paths) {
  std::optional<std::vector<DirEntry>> entries = host.list_directory(directory);
  if (!entries) {
    return;
  }
  // Room for the first directory's files only: made for each directory of a
  // recursive listing, it would move the paths of all before it each time.
  if (paths.empty()) {
    paths.reserve(entries->size());
  }
  for (DirEntry& entry : *entries) {
    if (entry.name.empty() || entry.name[0] == '.') {
      continue;
    }
    std::string path = directory.empty() ? std::move(entry.name) : directory + "\\" + entry.name;
    if (entry.is_directory) {
      if (recurse && entered.insert(entry.id).second) {
        list_into(host, path, recurse, entered, paths);
      }
      continue;
    }
    paths.push_back(std::move(lower_outside_refs(path)));
  }
}

} // namespace

std::vector<SourceEntry> split_source_list(const LanguageTable& languages, std::string_view value) {
  std::vector<SourceEntry> sources;
  for (std::string_view name : split_words(up_to_nul(value))) {
    SourceEntry& entry = sources.emplace_back();
    entry.path = std::string(name);
    entry.kind = source_kind(languages, name);
  }
  return sources;
}

std::vector<std::string> scan_directory(ExpandedFiles& files, std::string_view directory,
                                        bool recurse) {
  std::set<FileId, IdLess> entered;
  if (std::optional<FileId> top = files.host().directory_id(directory)) {
    entered.insert(*top);
  }
  std::vector<std::string> paths;
  list_into(files.host(), std::string(directory), recurse, entered, paths);
  return paths;
}

std::vector<SourceEntry> collect_directory_sources(ExpandedFiles& files,
                                                   const LanguageTable& languages, bool recurse) {
  std::vector<std::string> paths = scan_directory(files, "", recurse);
  std::vector<SourceEntry> sources;
  sources.reserve(paths.size());
  for (std::string& path : paths) {
    int kind = source_kind(languages, path);
    if (kind != KIND_NONE) {
      sources.push_back(SourceEntry{std::move(path), kind, {}});
    }
  }
  return sources;
}

} // namespace vesk
