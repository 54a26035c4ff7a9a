// The in-memory host: a tree of nodes, each directory's children kept by name
// in byte order so that listings come out as the real host gives them.
#include "host/memory_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vesk {

struct MemoryHost::Node : std::enable_shared_from_this<Node> {
  bool is_directory = false;
  // Stops list_names and list_directory only; find_node ignores it, so an exact path still reaches
  // the children.
  bool unlistable = false;
  std::uint64_t inode = 0;
  Node* parent = nullptr; // the root is its own parent
  std::string bytes;
  std::int64_t modified = 0; // the host's count of changes when it last changed
  std::map<std::string, std::shared_ptr<Node>> children;
};

namespace {

constexpr std::uint64_t memory_device = 1;

// Splits at each '/' and keeps empty parts: "/a/" gives "", "a" and "", and an empty path gives
// one empty part. The trailing empty part matters to find_node, which uses it to refuse "a.c/".
// The parts are views into the argument, so its text must outlive them.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the final part is pushed as well.
  for (std::size_t pos = 0; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      parts.push_back(path.substr(start, pos - start));
      start = pos + 1;
    }
  }
  return parts;
}

bool is_plain_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// "a/b" gives "a" and "b", "/b" gives "/" and "b", "b" gives "" and "b".
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {"", path};
  }
  // For "/b" the slash itself is kept as the directory, since an empty one would mean the current
  // directory. A path such as "a/" yields an empty name, which callers refuse through
  // is_plain_name.
  return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

// Reads and writes go straight to the node, so a test sees what was written
// up to a failure.
class MemoryHost::File : public HostFile {
 public:
  File(MemoryHost& host, std::shared_ptr<Node> node, bool readable, bool writable)
      : host_(host), node_(std::move(node)), readable_(readable), writable_(writable) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // A scratch file dropped without close is removed here. After a close this finds nothing more to
  // remove, because detach looks for this very node. Content meant for replaced_ or created_path_
  // is not delivered, so an abandoned replacement leaves the tree as it was.
  ~File() override {
    if (scratch_) {
      host_.detach(*node_);
    }
  }

  long read(char* buffer, std::size_t size) override {
    // Asked before the other checks so that a call on a closed or unreadable file still counts as
    // an operation.
    bool fails = host_.operation_fails(Operation::kRead);
    if (closed_ || !readable_ || fails) {
      return -1;
    }
    const std::string& bytes = node_->bytes;
    // At or past the end the count is 0, which callers take as end of file, as distinct from -1
    // for failure.
    std::size_t count = pos_ < bytes.size() ? std::min(size, bytes.size() - pos_) : 0;
    std::memcpy(buffer, bytes.data() + pos_, count);
    pos_ += count;
    return static_cast<long>(count);
  }

  bool write(std::string_view text) override {
    bool fails = host_.operation_fails(Operation::kWrite);
    if (closed_ || !writable_ || failed_) {
      return false;
    }
    if (fails) {
      // The failure sticks: later writes, rewind and close look at this flag, so one injected
      // failure spoils the file for good.
      failed_ = true;
      return false;
    }
    std::string& bytes = node_->bytes;
    // The position can lie past the end when another handle has emptied the same node; the gap is
    // filled with zero bytes.
    if (pos_ > bytes.size()) {
      bytes.resize(pos_);
    }
    // Overwrites in place and extends only when the text runs past the end: "XY" written at
    // position 2 of "abcdef" gives "abXYef". After a rewind, a shorter text therefore leaves the
    // old tail.
    bytes.replace(pos_, text.size(), text);
    pos_ += text.size();
    host_.touch(*node_);
    return true;
  }

  bool rewind() override {
    if (closed_ || failed_) {
      return false;
    }
    pos_ = 0;
    return true;
  }

  bool close() override {
    bool fails = host_.operation_fails(Operation::kClose);
    if (closed_) {
      return false;
    }
    // Set even when this close is to fail, so a second close returns false and a scratch file is
    // removed either way.
    closed_ = true;
    if (scratch_) {
      host_.detach(*node_);
    }
    // An earlier failed write also makes the close fail, and then nothing is copied to the target
    // or created.
    bool good = !fails && !failed_;
    if (good && replaced_ != nullptr) {
      // Copies into the existing node instead of swapping nodes, so the target keeps its inode
      // number while its stamp changes.
      replaced_->bytes = node_->bytes;
      host_.touch(*replaced_);
    }
    if (good && !created_path_.empty()) {
      // The tree may have changed since the open, so the parent is looked up again here and the
      // close fails if the file cannot be made.
      Node* created = host_.create_file(created_path_);
      good = created != nullptr;
      if (good) {
        created->bytes = node_->bytes;
        host_.touch(*created);
      }
    }
    return good;
  }

  // Makes the file a stand-in whose content takes the place of the target's
  // when it is closed, as the real host's replacing write does.
  void replace_on_close(std::shared_ptr<Node> target) { replaced_ = std::move(target); }
  // The same for a new name: the file appears under the path when closed.
  void create_on_close(std::string host_path) { created_path_ = std::move(host_path); }
  // Stays true after the close, since neither field is cleared.
  bool replaces_when_closed() const override {
    return replaced_ != nullptr || !created_path_.empty();
  }
  // Makes the file one that is removed when it is closed or dropped.
  void remove_on_close() { scratch_ = true; }

 private:
  MemoryHost& host_;
  std::shared_ptr<Node> replaced_;
  // Empty means that no new name is to be created.
  std::string created_path_;
  std::shared_ptr<Node> node_; // kept alive when the file is removed while open
  bool readable_;
  bool writable_;
  bool closed_ = false;
  bool failed_ = false;
  bool scratch_ = false;
  // One position serves both reading and writing, so reading back what was written needs a rewind
  // first.
  std::size_t pos_ = 0;
};

MemoryHost::MemoryHost() {
  root_ = new_node(nullptr, true);
  // Makes ".." at the root stay at the root, so find_node and make_directories need no null check
  // when they climb.
  root_->parent = root_.get();
  make_directories("/tmp");
  // The path must be absolute, because current_ is still null until this assignment.
  current_ = make_directories("/project");
  // Both callbacks hold this, so they are tied to the host's address; the class cannot be copied.
  lookup_.exists = [this](std::string_view path) { return find_node(path) != nullptr; };
  lookup_.list_names = [this](const std::string& dir) { return list_names(dir); };
}

MemoryHost::~MemoryHost() = default;

// Counts first and then compares, so numbers start at 1: after fail_at(op, 2) the first call
// passes and the second fails. A number that has already gone by has no effect.
bool MemoryHost::operation_fails(Operation op) {
  std::size_t kind = static_cast<std::size_t>(op);
  ++counts_[kind];
  return failures_[kind].count(counts_[kind]) > 0;
}

void MemoryHost::fail_at(Operation op, int nth) {
  failures_[static_cast<std::size_t>(op)].insert(nth);
}

int MemoryHost::operation_count(Operation op) const {
  return counts_[static_cast<std::size_t>(op)];
}

std::shared_ptr<MemoryHost::Node> MemoryHost::new_node(Node* parent, bool is_directory) {
  auto node = std::make_shared<Node>();
  node->is_directory = is_directory;
  node->inode = ++last_inode_;
  node->parent = parent;
  return node;
}

MemoryHost::Node* MemoryHost::find_node(std::string_view host_path) const {
  // An empty path has one empty part, which is skipped, so it denotes the current directory.
  Node* node = !host_path.empty() && host_path[0] == '/' ? root_.get() : current_;
  for (std::string_view part : split_path(host_path)) {
    // "a.c/" and "a.c/." name nothing, as on a real disk.
    if (!node->is_directory) {
      return nullptr;
    }
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      node = node->parent;
      continue;
    }
    auto found = node->children.find(std::string(part));
    if (found == node->children.end()) {
      return nullptr;
    }
    node = found->second.get();
  }
  return node;
}

// Walks like find_node but creates what is absent. When it throws, the directories made earlier on
// the path remain.
MemoryHost::Node* MemoryHost::make_directories(std::string_view path) {
  Node* node = !path.empty() && path[0] == '/' ? root_.get() : current_;
  for (std::string_view part : split_path(path)) {
    if (!is_plain_name(part)) {
      node = part == ".." ? node->parent : node;
      continue;
    }
    // The lookup inserts an empty entry when the name is new; it is filled at once, so no null
    // child stays in the tree.
    std::shared_ptr<Node>& child = node->children[std::string(part)];
    if (!child) {
      child = new_node(node, true);
    } else if (!child->is_directory) {
      throw std::invalid_argument("MemoryHost: a path runs through a file");
    }
    node = child.get();
  }
  return node;
}

void MemoryHost::add_file(std::string_view path, std::string_view bytes) {
  auto [dir, name] = split_last(path);
  // Checked before make_directories, so a bad name throws without creating anything.
  if (!is_plain_name(name)) {
    throw std::invalid_argument("MemoryHost: a file needs a name");
  }
  Node* parent = make_directories(dir);
  std::shared_ptr<Node>& child = parent->children[std::string(name)];
  if (!child) {
    child = new_node(parent, false);
  } else if (child->is_directory) {
    throw std::invalid_argument("MemoryHost: a file path names a directory");
  }
  // An existing node is reused, so its inode number stays and open files on it see the new bytes.
  child->bytes = bytes;
  touch(*child);
}

void MemoryHost::add_directory(std::string_view path) { make_directories(path); }

std::optional<std::string> MemoryHost::file(std::string_view path) const {
  const Node* node = find_node(path);
  if (node == nullptr || node->is_directory) {
    return std::nullopt;
  }
  return node->bytes;
}

bool MemoryHost::has_file(std::string_view path) const { return file(path).has_value(); }

std::vector<std::string> MemoryHost::file_paths() const {
  std::vector<std::string> paths;
  collect_files(*root_, "/", paths);
  // The walk goes by tree position, but project files lose their "/project" prefix, so the
  // collected order is not the byte order of the final strings.
  std::sort(paths.begin(), paths.end());
  return paths;
}

void MemoryHost::collect_files(const Node& dir, const std::string& dir_path,
                               std::vector<std::string>& paths) const {
  for (const auto& [name, child] : dir.children) {
    // Restarting with an empty path at the current directory makes everything below it relative.
    std::string path = child.get() == current_ ? "" : join_dos_name(dir_path, name);
    if (child->is_directory) {
      collect_files(*child, path, paths);
    } else {
      paths.push_back(path);
    }
  }
}

void MemoryHost::set_env(std::string_view name, std::string_view value) {
  env_[std::string(name)] = value;
}

void MemoryHost::set_console_input(std::string_view text) {
  console_input_ = text;
  console_pos_ = 0;
}

void MemoryHost::set_unlistable(std::string_view dir) { make_directories(dir)->unlistable = true; }

// Gives the resolver the raw names, hidden ones included. The pointer refers to listed_names_,
// which the next successful call overwrites, so a result must be used before then. Null means the
// directory cannot be listed; an empty one gives an empty list.
const std::vector<std::string>* MemoryHost::list_names(const std::string& host_dir) {
  const Node* dir = find_node(host_dir);
  if (dir == nullptr || !dir->is_directory || dir->unlistable) {
    return nullptr;
  }
  listed_names_.clear();
  for (const auto& entry : dir->children) {
    listed_names_.push_back(entry.first);
  }
  return &listed_names_;
}

MemoryHost::Node* MemoryHost::resolved_directory(std::string_view dos_dir) {
  std::optional<std::string> path = resolve_dos_name(dos_dir, lookup_);
  Node* node = path ? find_node(*path) : nullptr;
  return node != nullptr && node->is_directory ? node : nullptr;
}

MemoryHost::Node* MemoryHost::resolved_file(std::string_view dos_name) {
  std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
  Node* node = path ? find_node(*path) : nullptr;
  return node != nullptr && !node->is_directory ? node : nullptr;
}

// Does not check whether the name is taken; callers ask only after find_node found nothing there.
bool MemoryHost::can_create_file(const std::string& host_path) const {
  auto [dir, name] = split_last(host_path);
  Node* parent = find_node(dir);
  return parent != nullptr && parent->is_directory && is_plain_name(name);
}

MemoryHost::Node* MemoryHost::create_file(const std::string& host_path) {
  auto [dir, name] = split_last(host_path);
  Node* parent = find_node(dir);
  if (parent == nullptr || !parent->is_directory || !is_plain_name(name)) {
    return nullptr;
  }
  std::shared_ptr<Node>& child = parent->children[std::string(name)];
  // Puts a fresh node, with a new inode number, in place of any entry already there. A File open
  // on the old node keeps it alive, and detaching that one later does not touch the new entry.
  child = new_node(parent, false);
  return child.get();
}

std::unique_ptr<HostFile> MemoryHost::open_read(std::string_view dos_name) {
  if (operation_fails(Operation::kOpen)) {
    return nullptr;
  }
  Node* node = resolved_file(dos_name);
  if (node == nullptr) {
    return nullptr;
  }
  // shared_from_this shares ownership with the tree, so the bytes stay readable after remove_file.
  return std::make_unique<File>(*this, node->shared_from_this(), true, false);
}

std::unique_ptr<HostFile> MemoryHost::open_write(std::string_view dos_name) {
  if (operation_fails(Operation::kOpen)) {
    return nullptr;
  }
  std::optional<std::string> path = resolve_dos_name_for_writing(dos_name, lookup_);
  if (!path) {
    return nullptr;
  }
  Node* node = find_node(*path);
  if (node == nullptr) {
    node = create_file(*path);
  } else if (node->is_directory) {
    node = nullptr;
  }
  if (node == nullptr) {
    return nullptr;
  }
  // The old content is gone from the open onwards, whatever later writes do; open_replace is the
  // way to keep it until close.
  node->bytes.clear();
  touch(*node);
  return std::make_unique<File>(*this, node->shared_from_this(), false, true);
}

std::optional<std::string> MemoryHost::replaceable_name(std::string_view dos_name) {
  std::optional<std::string> path = resolve_dos_name_for_writing(dos_name, lookup_);
  if (!path) {
    return std::nullopt;
  }
  const Node* node = find_node(*path);
  bool fits = node != nullptr ? !node->is_directory : can_create_file(*path);
  return fits ? path : std::nullopt;
}

std::unique_ptr<HostFile> MemoryHost::open_replace(std::string_view dos_name) {
  std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
  Node* target = path ? find_node(*path) : nullptr;
  if (target != nullptr && target->is_directory) {
    // Handed over before the count below, because open_write counts the open itself and it would
    // otherwise count twice.
    return open_write(dos_name);
  }
  if (operation_fails(Operation::kOpen)) {
    return nullptr;
  }
  std::optional<std::string> new_path;
  if (target == nullptr) {
    new_path = resolve_dos_name_for_writing(dos_name, lookup_);
    if (!new_path || !can_create_file(*new_path)) {
      return nullptr;
    }
  }
  // Made without new_node, so it uses up no inode number and has no parent. It must not be marked
  // with remove_on_close, since detach follows the parent pointer.
  auto stand_in = std::make_shared<Node>();
  auto file = std::make_unique<File>(*this, stand_in, false, true);
  if (target != nullptr) {
    file->replace_on_close(target->shared_from_this());
  } else {
    file->create_on_close(*new_path);
  }
  return file;
}

std::unique_ptr<HostFile> MemoryHost::create_unique(std::string_view dos_dir,
                                                    std::string_view prefix,
                                                    std::string_view suffix,
                                                    std::string& created_name, CreatedFile kind) {
  if (operation_fails(Operation::kOpen)) {
    return nullptr;
  }
  Node* dir = resolved_directory(dos_dir);
  if (dir == nullptr) {
    return nullptr;
  }
  std::string name;
  do {
    // The counter belongs to the whole host, not to a directory, and is never reset. If
    // "vesk1.$$$" exists, the loop moves on to "vesk2.$$$".
    name = std::string(prefix) + std::to_string(++unique_count_) + std::string(suffix);
  } while (dir->children.count(name) > 0);
  std::shared_ptr<Node> node = new_node(dir, false);
  dir->children[name] = node;
  // Built from the directory as the caller spelled it, not from its name in the tree.
  created_name = join_dos_name(dos_dir, name);
  auto file = std::make_unique<File>(*this, node, true, true);
  if (kind == CreatedFile::CREATED_SCRATCH) {
    file->remove_on_close();
  }
  return file;
}

std::optional<FileContent> MemoryHost::read_file(std::string_view dos_name) {
  if (operation_fails(Operation::kOpen)) {
    return std::nullopt;
  }
  const Node* node = resolved_file(dos_name);
  // The order decides the counts: a name that resolves to no file uses up an open but not a read.
  if (node == nullptr || operation_fails(Operation::kRead)) {
    return std::nullopt;
  }
  return FileContent{FileBytes(node->bytes), FileId{memory_device, node->inode}};
}

bool MemoryHost::is_ordinary_file(std::string_view dos_name) {
  return !is_hidden_name(dos_name) && is_ordinary_file_or_hidden(dos_name);
}

bool MemoryHost::is_ordinary_file_or_hidden(std::string_view dos_name) {
  return resolved_file(dos_name) != nullptr;
}

std::optional<std::vector<DirEntry>> MemoryHost::list_directory(std::string_view dos_dir) {
  const Node* dir = resolved_directory(dos_dir);
  if (dir == nullptr || dir->unlistable) {
    return std::nullopt;
  }
  std::vector<DirEntry> entries;
  for (const auto& [name, child] : dir->children) {
    // Looking at the first character relies on names never being empty, which is_plain_name and
    // the number in create_unique ensure.
    if (name[0] != '.') {
      entries.push_back(DirEntry{name, child->is_directory, FileId{memory_device, child->inode}});
    }
  }
  return entries;
}

std::optional<FileId> MemoryHost::file_id(std::string_view dos_name) {
  const Node* node = resolved_file(dos_name);
  if (node == nullptr) {
    return std::nullopt;
  }
  return FileId{memory_device, node->inode};
}

std::optional<FileStamp> MemoryHost::file_stamp(std::string_view dos_name) {
  const Node* node = resolved_file(dos_name);
  if (node == nullptr) {
    return std::nullopt;
  }
  return FileStamp{FileId{memory_device, node->inode}, node->bytes.size(), node->modified};
}

// The counter is shared by all nodes and only grows, so rewriting a file with the same number of
// bytes still changes its stamp.
void MemoryHost::touch(Node& node) { node.modified = ++change_count_; }

std::optional<FileId> MemoryHost::directory_id(std::string_view dos_dir) {
  const Node* dir = resolved_directory(dos_dir);
  if (dir == nullptr) {
    return std::nullopt;
  }
  return FileId{memory_device, dir->inode};
}

bool MemoryHost::remove_file(std::string_view dos_name) {
  Node* node = resolved_file(dos_name);
  return node != nullptr && detach(*node);
}

// Searches by identity because a node does not know its own name. A node already taken out still
// points to its old directory and simply gives false. Erasing may destroy the node unless a File
// holds it, so callers must not use it afterwards.
bool MemoryHost::detach(Node& node) {
  auto& siblings = node.parent->children;
  for (auto entry = siblings.begin(); entry != siblings.end(); ++entry) {
    if (entry->second.get() == &node) {
      siblings.erase(entry);
      return true;
    }
  }
  return false;
}

std::optional<std::string> MemoryHost::get_env(std::string_view name) {
  auto found = env_.find(std::string(name));
  if (found == env_.end()) {
    return std::nullopt;
  }
  return found->second;
}

// From "yes\r\n\nlast" the calls give "yes", "", "last" and then nothing, with console_pos_ at 5,
// 6 and 10. Text ending in a newline yields no extra empty line.
std::optional<std::string> MemoryHost::read_console_line() {
  if (console_pos_ >= console_input_.size()) {
    return std::nullopt;
  }
  std::size_t end = console_input_.find('\n', console_pos_);
  bool has_newline = end != std::string::npos;
  if (!has_newline) {
    end = console_input_.size();
  }
  std::string line = console_input_.substr(console_pos_, end - console_pos_);
  console_pos_ = has_newline ? end + 1 : end;
  // Only a carriage return before a newline is dropped; one at the end of an unfinished last line
  // stays.
  if (has_newline && !line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

} // namespace vesk
