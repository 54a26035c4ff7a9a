// An in-memory twin of the real host for tests: files and directories in one
// tree, the environment in a map, the console in strings. Names are matched
// through the same resolver as on the real host.
//
// Relative names start at the project directory, which is the current
// directory; it sits at "/project" in the tree, beside "/tmp". Paths given to
// the set-up and query functions use '/' and are exact (no case folding);
// file_paths() gives the files under the project directory relative to it and
// all others from the root. Every file and directory has its own inode number
// on device 1. Files opened from a MemoryHost must not outlive it.
#pragma once

#include "host/dos_names.h"
#include "host/host.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

class MemoryHost : public Host {
 public:
  // The operations that fail_at can make fail. Opens are open_read,
  // open_write, create_unique and the open in read_file; reads are
  // HostFile::read calls and the read in read_file; writes are HostFile::write
  // calls; closes are HostFile::close calls.
  enum class Operation { kOpen, kRead, kWrite, kClose };

  MemoryHost();
  MemoryHost(const MemoryHost&) = delete;
  MemoryHost& operator=(const MemoryHost&) = delete;
  ~MemoryHost() override;

  // Stores the file under the path as written, creating the directories above
  // it; an existing file is replaced. A path that runs through a file, or a
  // file path that names a directory, throws std::invalid_argument.
  void add_file(std::string_view path, std::string_view bytes);
  // Creates the directory and those above it.
  void add_directory(std::string_view path);
  // The content of the file stored under exactly this path; nothing when there
  // is none.
  std::optional<std::string> file(std::string_view path) const;
  bool has_file(std::string_view path) const;
  // Every file's path, sorted in byte order.
  std::vector<std::string> file_paths() const;

  void set_env(std::string_view name, std::string_view value);
  // What read_console_line reads, line by line, from the start.
  void set_console_input(std::string_view text);
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  // What temp_directory returns ("/tmp" at first); the directory is not made.
  void set_temp_directory(std::string dir) { temp_directory_ = std::move(dir); }
  // What line_end returns (LF at first), to stand in for either host.
  void set_line_end(LineEnd line_end) { line_end_ = line_end; }

  // Makes the nth operation of the kind fail, counted from 1 since the host
  // was made; may be called for several operations. A failed open gives null
  // (nothing in read_file), a failed read -1, a failed write false and every
  // later write and close of that file false too, as on the real host; a
  // failed close still closes the file.
  void fail_at(Operation op, int nth);
  // How many operations of the kind were asked for so far, failed ones too.
  int operation_count(Operation op) const;
  // The directory (made when missing) cannot be listed; names in it are then
  // found only as written.
  void set_unlistable(std::string_view dir);

  std::unique_ptr<HostFile> open_read(std::string_view dos_name) override;
  std::unique_ptr<HostFile> open_write(std::string_view dos_name) override;
  std::unique_ptr<HostFile> open_replace(std::string_view dos_name) override;
  std::unique_ptr<HostFile> create_unique(std::string_view dos_dir, std::string_view prefix,
                                          std::string_view suffix, std::string& created_name,
                                          CreatedFile kind) override;
  std::optional<FileContent> read_file(std::string_view dos_name) override;
  bool is_ordinary_file(std::string_view dos_name) override;
  bool is_ordinary_file_or_hidden(std::string_view dos_name) override;
  std::optional<std::vector<DirEntry>> list_directory(std::string_view dos_dir) override;
  std::optional<FileId> file_id(std::string_view dos_name) override;
  std::optional<FileStamp> file_stamp(std::string_view dos_name) override;
  std::optional<FileId> directory_id(std::string_view dos_dir) override;
  std::optional<std::string> replaceable_name(std::string_view dos_name) override;
  bool remove_file(std::string_view dos_name) override;
  std::optional<std::string> get_env(std::string_view name) override;
  std::string temp_directory() override { return temp_directory_; }
  LineEnd line_end() const override { return line_end_; }
  // One processor: a run on this host scans on its own thread.
  int processor_count() override { return 1; }
  void write_out(std::string_view text) override { out_ += text; }
  void write_err(std::string_view text) override { err_ += text; }
  std::optional<std::string> read_console_line() override;
  void install_interrupt_handler() override {}

 private:
  struct Node;
  class File;

  // Counts the operation; true when it is one that fail_at chose.
  bool operation_fails(Operation op);
  std::shared_ptr<Node> new_node(Node* parent, bool is_directory);
  // The node at exactly this host path; null when there is none.
  Node* find_node(std::string_view host_path) const;
  Node* make_directories(std::string_view path);
  // The directory the resolved name denotes; null when it is not one.
  Node* resolved_directory(std::string_view dos_dir);
  Node* resolved_file(std::string_view dos_name);
  // A new empty file at the host path when its parent is a directory.
  Node* create_file(const std::string& host_path);
  bool can_create_file(const std::string& host_path) const;
  // Takes the node out of its directory; false when it is not in one.
  bool detach(Node& node);
  // Records a change to the node's content, for its stamp.
  void touch(Node& node);
  const std::vector<std::string>* list_names(const std::string& host_dir);
  void collect_files(const Node& dir, const std::string& dir_path,
                     std::vector<std::string>& paths) const;

  std::shared_ptr<Node> root_;
  Node* current_ = nullptr;
  std::uint64_t last_inode_ = 0;
  HostNameLookup lookup_;
  std::vector<std::string> listed_names_;
  std::map<std::string, std::string> env_;
  std::string console_input_;
  std::size_t console_pos_ = 0;
  std::string out_;
  std::string err_;
  std::string temp_directory_ = "/tmp";
  LineEnd line_end_ = LineEnd::LINE_END_LF;
  int unique_count_ = 0;
  std::int64_t change_count_ = 0;
  std::array<int, 4> counts_{};
  std::array<std::set<int>, 4> failures_;
};

} // namespace vesk
