// The two places a run's files go. Into the project: the backup before the
// file is replaced, the new content through the host. Under --check: the
// refusals of a backup are kept, and so is every failure that a name the run
// must write would give (a directory, a FIFO, a missing directory), so that a
// check fails where the run would, but nothing is written in the project; the
// default makefile stays in memory, and every other new file is written to a
// scratch file beside the work file, read back (so its bytes are those the
// host would write, line ends included) and compared with the file it would
// replace when it is closed. The diff names each file as the host found it,
// so that it applies as a patch from the project directory.
#include "diff/diff.h"
#include "host/abort.h"
#include "makefile/makefile.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace vesk {

namespace {

// The stamps of the files a run read before it replaces them, by the name
// the host was given (references expanded): a name that expands to another
// file later names a file the run did not read.
class ReadStamps {
 public:
  void note(ExpandedFiles& files, const std::string& name, std::optional<FileStamp> stamp) {
    if (std::optional<std::string> expanded = files.expanded_name(name)) {
      stamps_[*expanded] = stamp;
    }
  }
  // Ends the run when the file the name gives has changed since the run read
  // it; a file it did not read is not checked.
  void end_if_changed(ExpandedFiles& files, const std::string& name) const {
    std::optional<std::string> expanded = files.expanded_name(name);
    auto found = expanded ? stamps_.find(*expanded) : stamps_.end();
    if (found != stamps_.end()) {
      vesk::end_if_changed(files, name, found->second);
    }
  }

 private:
  std::map<std::string, std::optional<FileStamp>> stamps_;
};

// The new content of a project file, which takes the file's place when closed
// only if the file is still the one the run read: an edit saved meanwhile is
// never overwritten, and the new file is dropped, removing it.
class GuardedReplacement : public HostFile {
 public:
  GuardedReplacement(ExpandedFiles& files, const ReadStamps& stamps, std::unique_ptr<HostFile> file,
                     std::string name)
      : files_(files), stamps_(stamps), file_(std::move(file)), name_(std::move(name)) {}

  long read(char* buffer, std::size_t size) override { return file_->read(buffer, size); }
  bool write(std::string_view bytes) override { return file_->write(bytes); }
  bool rewind() override { return file_->rewind(); }
  bool close() override {
    stamps_.end_if_changed(files_, name_);
    return file_->close();
  }

 private:
  ExpandedFiles& files_;
  const ReadStamps& stamps_;
  std::unique_ptr<HostFile> file_;
  std::string name_;
};

class ProjectTarget : public OutputTarget {
 public:
  explicit ProjectTarget(ExpandedFiles& files) : files_(files) {}

  std::optional<LineEnd> back_up(const std::string& name) override {
    std::optional<FileStamp> stamp;
    std::optional<LineEnd> line_end = backup_file(files_, name, stamp);
    stamps_.note(files_, name, stamp);
    return line_end;
  }

  std::unique_ptr<HostFile> put_default_makefile(const std::string& name,
                                                 std::string_view bytes) override {
    // Written whole or not at all, so that a failure never leaves a partial
    // default makefile that a later run would take for the user's.
    std::unique_ptr<HostFile> file = files_.open_replace(name);
    if (!file) {
      return nullptr;
    }
    // The bytes are written as they are: their line ends are the host's.
    CheckedWriter out(files_.host(), *file, name, LineEnd::LINE_END_LF);
    out.write(bytes);
    out.close();
    // From here on the run's input is the file it has just written.
    stamps_.note(files_, name, files_.file_stamp(name));
    return files_.open_read(name);
  }

  // Checked when opened too: where the host writes the file in place, the
  // opening empties it, and that is the last moment to look.
  std::unique_ptr<HostFile> open_replace(const std::string& name) override {
    stamps_.end_if_changed(files_, name);
    std::unique_ptr<HostFile> file = files_.open_replace(name);
    if (!file || !file->replaces_when_closed()) {
      return file;
    }
    return std::make_unique<GuardedReplacement>(files_, stamps_, std::move(file), name);
  }
  int status() const override { return 0; }

 private:
  ExpandedFiles& files_;
  ReadStamps stamps_;
};

// A text in memory, read as a file.
class TextFile : public HostFile {
 public:
  explicit TextFile(std::string_view text) : text_(text) {}
  long read(char* buffer, std::size_t size) override {
    std::size_t count = std::min(size, text_.size() - pos_);
    std::memcpy(buffer, text_.data() + pos_, count);
    pos_ += count;
    return static_cast<long>(count);
  }
  bool write(std::string_view) override { return false; }
  bool rewind() override {
    pos_ = 0;
    return true;
  }
  bool close() override { return true; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

class CheckTarget;

// The new content of a project file, written to a scratch file; closing it
// compares it with the project file. The scratch file is the run's own: the
// host removes it when it is closed or dropped, and when a signal ends the run,
// so nothing of it outlasts the check.
class ComparingFile : public HostFile {
 public:
  ComparingFile(CheckTarget& target, std::unique_ptr<HostFile> scratch, std::string name,
                std::string shown_name)
      : target_(target), scratch_(std::move(scratch)), name_(std::move(name)),
        shown_name_(std::move(shown_name)) {}

  long read(char*, std::size_t) override { return -1; }
  bool write(std::string_view bytes) override { return scratch_ && scratch_->write(bytes); }
  bool rewind() override { return false; }
  bool close() override;

 private:
  // What was written, as the host wrote it; nothing when it cannot be read.
  std::optional<std::string> read_back();

  CheckTarget& target_;
  std::unique_ptr<HostFile> scratch_;
  std::string name_;
  std::string shown_name_; // in the diff's headers
};

class CheckTarget : public OutputTarget {
 public:
  CheckTarget(ExpandedFiles& files, Host& diff_out) : files_(files), diff_out_(diff_out) {}

  std::optional<LineEnd> back_up(const std::string& name) override {
    std::optional<FileStamp> stamp = files_.file_stamp(name);
    std::optional<FileContent> content = read_for_backup(files_, name);
    stamps_.note(files_, name, stamp);
    if (!content) {
      return std::nullopt;
    }
    std::string backup = backup_name(name);
    if (!files_.replaceable_name(backup)) {
      refuse_unopened_backup(host(), backup);
    }
    return line_end_to_keep(host(), content->bytes.view());
  }

  std::unique_ptr<HostFile> put_default_makefile(const std::string& name,
                                                 std::string_view bytes) override {
    if (!files_.replaceable_name(name)) {
      return nullptr;
    }
    // Only the rewritten makefile is compared, against no makefile at all.
    return std::make_unique<TextFile>(bytes);
  }

  std::unique_ptr<HostFile> open_replace(const std::string& name) override {
    return open_comparing(name);
  }
  int status() const override { return changed_ ? 1 : 0; }

  Host& host() { return files_.host(); }

  // Prints the difference between the project file and its new content; a
  // file changed since the run read it would give a diff that applies to
  // neither version, so the check ends instead.
  void compare(const std::string& name, const std::string& shown_name,
               std::string_view new_content) {
    stamps_.end_if_changed(files_, name);
    std::optional<FileContent> current = files_.read_file(name);
    if (!current && files_.file_exists(name)) {
      // Never shown as a new file: it is there, only unreadable.
      print_out(host(), "vesk: can't read '%s'\n", name.c_str());
      abort_run();
    }
    if (current && current->bytes.view() == new_content) {
      return;
    }
    changed_ = true;
    std::string_view old_content = current ? current->bytes.view() : "";
    std::string diff = unified_diff(old_content, new_content, shown_name, shown_name + " (new)");
    if (diff.empty()) {
      // A new file with nothing in it: there is no line to show.
      diff = "--- " + shown_name + "\n+++ " + shown_name + " (new)\n";
    }
    diff_out_.write_out(diff);
  }

 private:
  std::unique_ptr<HostFile> open_comparing(const std::string& name) {
    std::optional<std::string> shown_name = files_.replaceable_name(name);
    if (!shown_name) {
      return nullptr;
    }
    std::string scratch_name;
    std::unique_ptr<HostFile> scratch = host().create_unique(
        work_file_directory(host()), "vesk", ".$$$", scratch_name, CreatedFile::CREATED_SCRATCH);
    if (!scratch) {
      return nullptr;
    }
    return std::make_unique<ComparingFile>(*this, std::move(scratch), name, *shown_name);
  }

  ExpandedFiles& files_;
  Host& diff_out_;
  ReadStamps stamps_;
  bool changed_ = false;
};

bool ComparingFile::close() {
  if (!scratch_) {
    return false;
  }
  std::optional<std::string> written = read_back();
  bool closed = scratch_->close();
  scratch_.reset();
  if (!written || !closed) {
    return false;
  }
  target_.compare(name_, shown_name_, *written);
  return true;
}

std::optional<std::string> ComparingFile::read_back() {
  if (!scratch_->rewind()) {
    return std::nullopt;
  }
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    long got = scratch_->read(buffer, sizeof buffer);
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      return bytes;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

} // namespace

std::unique_ptr<OutputTarget> make_project_target(ExpandedFiles& files) {
  return std::make_unique<ProjectTarget>(files);
}

std::unique_ptr<OutputTarget> make_check_target(ExpandedFiles& files, Host& diff_out) {
  return std::make_unique<CheckTarget>(files, diff_out);
}

} // namespace vesk
