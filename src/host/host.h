// The one layer that touches the file system, the environment, the console and
// signals. Everything above it speaks DOS names: '/' and '\' both separate
// directories, names match without regard to ASCII case, and a last component
// that ends in one '.' also matches the name without it. No verb prints a
// message or ends the run; failures are reported through results.
#pragma once

#include "host/file_bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The most threads a run scans on, and the most processors a host reports.
constexpr int max_thread_count = 1024;

// Identifies a file whatever name reached it (device and inode on POSIX).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// How the lines of a written file end: each "\n" the program writes becomes
// "\n" or "\r\n". The host writes the bytes it is given as they are.
enum class LineEnd { LINE_END_LF, LINE_END_CRLF };

// What tells whether a file is still the one that was read: its identity,
// size and time of last change (in nanoseconds where the host keeps them).
struct FileStamp {
  FileId id;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct FileContent {
  FileBytes bytes;
  FileId id;
};

struct DirEntry {
  std::string name; // as the host stores it
  bool is_directory = false;
  FileId id;
};

// What becomes of a file that create_unique makes. A kept file stays until it
// is removed, also when the run ends early. A scratch file is the run's own:
// it is removed when it is closed or dropped, and when a signal ends the run.
enum class CreatedFile { CREATED_KEPT, CREATED_SCRATCH };

// An open file. Writes may be buffered: a failure shows at the latest in
// close(). The destructor closes a file that is still open without checking.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Bytes read into buffer; 0 at the end of the file, -1 on an error.
  virtual long read(char* buffer, std::size_t size) = 0;
  virtual bool write(std::string_view bytes) = 0;
  // Writes out what is buffered and goes back to the first byte.
  virtual bool rewind() = 0;
  virtual bool close() = 0;
  // True for a file from open_replace whose content takes the file's place
  // only when closed; false for one written in place.
  virtual bool replaces_when_closed() const { return false; }
};

class Host {
 public:
  virtual ~Host() = default;

  // Opens an existing file for reading; null when it cannot be opened.
  virtual std::unique_ptr<HostFile> open_read(std::string_view dos_name) = 0;
  // Opens for writing, emptying the file: an existing file that matches the
  // name without regard to case is the one written; otherwise a new file is
  // created under the last component as written. Null on failure.
  virtual std::unique_ptr<HostFile> open_write(std::string_view dos_name) = 0;
  // Like open_write, for a file that must never be lost or left half written:
  // an existing file is kept whole, and a new name stays free, until close()
  // succeeds, which puts the new content in its place at once. A run that ends
  // early leaves the old file as it was. Where the host cannot make the new
  // content beside the file, it writes in place as open_write does.
  virtual std::unique_ptr<HostFile> open_replace(std::string_view dos_name) {
    return open_write(dos_name);
  }
  // Creates a new file exclusively (never following a link, never an existing
  // name) in dos_dir, named prefix + something unique + suffix, open for
  // writing and reading back. Sets created_name to the DOS name of the file
  // (dos_dir, a separator, the file name). Null on failure.
  virtual std::unique_ptr<HostFile> create_unique(std::string_view dos_dir, std::string_view prefix,
                                                  std::string_view suffix,
                                                  std::string& created_name, CreatedFile kind) = 0;
  // The whole content of a file and its identity; nothing when the file cannot
  // be opened or read. The file is closed before this returns.
  virtual std::optional<FileContent> read_file(std::string_view dos_name) = 0;
  // True for a regular file or a symbolic link to one, found under the name;
  // false for directories, devices, FIFOs, sockets and hidden names (a last
  // component that begins with '.').
  virtual bool is_ordinary_file(std::string_view dos_name) = 0;
  // The same, hidden names included: whether a compiler could open the file
  // under the name.
  virtual bool is_ordinary_file_or_hidden(std::string_view dos_name) = 0;
  // The directory's entries in ascending byte order of their names: ordinary
  // files and directories only, hidden names left out. The empty name is the
  // current directory. Nothing when the directory cannot be listed.
  virtual std::optional<std::vector<DirEntry>> list_directory(std::string_view dos_dir) = 0;
  // The identity of an ordinary file, found as is_ordinary_file finds it;
  // nothing when there is none. The file is not read.
  virtual std::optional<FileId> file_id(std::string_view dos_name) {
    std::optional<FileContent> content = read_file(dos_name);
    return content ? std::optional<FileId>(content->id) : std::nullopt;
  }
  // The stamp of an ordinary file, found as file_id finds it; nothing when
  // there is none.
  virtual std::optional<FileStamp> file_stamp(std::string_view dos_name) = 0;
  // The identity of a directory, to enter each real directory once.
  virtual std::optional<FileId> directory_id(std::string_view dos_dir) = 0;
  // The name under which open_replace would put a regular file for the DOS
  // name, '/' between its components: an existing file's name as the host
  // stores it (in its own case), else the last component as written in the
  // directory found. Nothing when no regular file can go there: the name is a
  // directory, a FIFO, a device or a socket, or its directory does not exist.
  // This default knows only directories and takes the name as written.
  virtual std::optional<std::string> replaceable_name(std::string_view dos_name) {
    std::string name(dos_name);
    for (char& byte : name) {
      byte = byte == '\\' ? '/' : byte;
    }
    std::size_t separator = name.rfind('/');
    std::string dir =
        separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
    if (directory_id(name) || (!dir.empty() && !directory_id(dir))) {
      return std::nullopt;
    }
    return name;
  }
  virtual bool remove_file(std::string_view dos_name) = 0;

  // The variable's value, matched by exact name; nothing when it is not set.
  virtual std::optional<std::string> get_env(std::string_view name) = 0;
  // The host's own place for temporary files (TMPDIR, else /tmp on POSIX).
  virtual std::string temp_directory() = 0;
  // The line end of a file that has nothing else to go by: LF on POSIX, CR LF
  // on Windows.
  virtual LineEnd line_end() const = 0;
  // How many processors this process may run on: at least 1, at most
  // max_thread_count.
  virtual int processor_count() = 0;

  virtual void write_out(std::string_view text) = 0;
  virtual void write_err(std::string_view text) = 0;
  // One line of standard input without its line end; nothing when the input
  // ends before any character is read.
  virtual std::optional<std::string> read_console_line() = 0;
  // Every signal that ends the run from outside (an interrupt, a request to
  // end, a closed terminal or console) removes the new files of replacements
  // under way and the scratch files, writes "aborted.\n" on standard error
  // and ends the process with status 8, at any moment.
  virtual void install_interrupt_handler() = 0;
  // True when the verbs that only read (the opens for reading, read_file, the
  // tests, the listings, the identities and stamps) may be called from
  // several threads at once; else one call at a time.
  virtual bool reads_concurrently() const { return false; }
};

// The host of the machine the program runs on.
std::unique_ptr<Host> make_real_host();

} // namespace vesk
