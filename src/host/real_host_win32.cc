// The host on Windows. The system itself matches names without regard to case,
// takes '/' and '\' alike and reads a last component that ends in '.' as the
// name without it, so a DOS name goes to the system as written, its '/' turned
// into '\', and a drive prefix means the drive. Hidden and system files count
// as DOS counts them, as neither existing nor listed, and so does a last
// component that begins with '.', as on every host. Names are bytes in the
// process's code page (the "A" calls).
//
// Files get the bytes the program writes as they are, as on every host: the
// program chooses their line ends, and takes the host's, "\r\n", only for a
// file with nothing else to go by. The console gets the bytes as they are too,
// so messages are the same on every host. Standard output is buffered and
// written out before standard error, before the console is read, at each line
// end on a console and when the host goes away.
#include "host/buffered_file.h"
#include "host/dos_names.h"
#include "host/host.h"
#include "host/real_host_common.h"
#include "host/thread_host.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <windows.h>

namespace vesk {
namespace {

constexpr std::size_t out_buffer_limit = 8 * 1024;
constexpr int unique_name_attempts = 100;
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD not_counted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The files that the console handler may remove while they are open.
constexpr DWORD removable_share = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The name for the system: '\' only, and "." for the current directory.
std::string native_path(std::string_view dos_name) {
  std::string path(dos_name);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path.empty() ? std::string(".") : path;
}

// Writes every byte; WriteFile may write less than it was given to a pipe.
bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// Bytes read, 0 at the end, -1 on an error. A pipe whose writer has gone is at
// its end.
long read_some(HANDLE handle, char* buffer, std::size_t size) {
  DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!::ReadFile(handle, buffer, chunk, &got, nullptr)) {
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(got);
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What a name leads to once links are followed.
struct Target {
  bool on_disk = false; // a file or directory, not a device or a pipe
  BY_HANDLE_FILE_INFORMATION info{};
};

// Nothing when the name leads nowhere (missing, dangling link, no access).
std::optional<Target> look_at(const std::string& path) {
  HANDLE handle = ::CreateFileA(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  Target target;
  target.on_disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  bool known = ::GetFileInformationByHandle(handle, &target.info) != 0;
  ::CloseHandle(handle);
  if (!known) {
    return std::nullopt;
  }
  return target;
}

bool is_directory(const Target& target) {
  return (target.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Only files on a disk are read: never a console, a pipe or a device such as
// NUL, which a name like "nul.c" reaches on Windows.
bool is_disk_file(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The system calls on one open handle.
class Win32RawFile : public RawFile {
 public:
  explicit Win32RawFile(HANDLE handle) : handle_(handle) {}
  Win32RawFile(const Win32RawFile&) = delete;
  Win32RawFile& operator=(const Win32RawFile&) = delete;
  ~Win32RawFile() override { Win32RawFile::close(); }

  long read(char* buffer, std::size_t size) override { return read_some(handle_, buffer, size); }
  bool write(std::string_view bytes) override { return write_all(handle_, bytes); }
  bool seek_to_start() override {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) != 0;
  }
  bool close() override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return false;
    }
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

std::unique_ptr<HostFile> make_file(std::unique_ptr<RawFile> raw) {
  return std::make_unique<BufferedFile>(std::move(raw));
}

// What the console handler needs: the files it removes, the new files of
// replacements under way and the run's scratch files. The handler runs on a
// thread of its own while the run goes on, so a file is made and its slot
// taken under the lock, which the handler takes before it looks at the slots
// and never gives back: no file is then made unknown to it. A slot's path only
// changes when it is taken; giving it back needs no lock, since a file found
// either way is in place or removed. Each such file is opened with
// FILE_SHARE_DELETE, so the handler can remove it while the run holds it open.
struct RemovalSlot {
  char path[MAX_PATH * 4];
  std::atomic<bool> in_use;
};
RemovalSlot removal_slots[8];
SRWLOCK removal_lock = SRWLOCK_INIT;

class RemovalLocked {
 public:
  RemovalLocked() { ::AcquireSRWLockExclusive(&removal_lock); }
  RemovalLocked(const RemovalLocked&) = delete;
  RemovalLocked& operator=(const RemovalLocked&) = delete;
  ~RemovalLocked() { ::ReleaseSRWLockExclusive(&removal_lock); }
};

// A file that the console handler removes, from construction (under the lock,
// right after the file is made) until release(). A path too long for a slot,
// or no free slot, leaves the file unknown to the handler.
class RemovedBySignal {
 public:
  explicit RemovedBySignal(const std::string& path) {
    if (path.size() >= sizeof removal_slots[0].path) {
      return;
    }
    for (std::size_t index = 0; index < std::size(removal_slots); ++index) {
      if (!removal_slots[index].in_use.load()) {
        std::memcpy(removal_slots[index].path, path.c_str(), path.size() + 1);
        removal_slots[index].in_use.store(true);
        slot_ = static_cast<int>(index);
        return;
      }
    }
  }
  RemovedBySignal(const RemovedBySignal&) = delete;
  RemovedBySignal& operator=(const RemovedBySignal&) = delete;
  ~RemovedBySignal() { release(); }

  // Only once the file is in place or removed.
  void release() {
    if (slot_ >= 0) {
      removal_slots[slot_].in_use.store(false);
      slot_ = -1;
    }
  }

 private:
  int slot_ = -1;
};

// A new file beside the one it replaces, moved into place when closed; until
// then the old file is untouched, and a file never closed is removed again,
// leaving everything as it was.
class ReplacingRawFile : public Win32RawFile {
 public:
  ReplacingRawFile(HANDLE handle, std::string new_path, std::string target)
      : Win32RawFile(handle), new_path_(std::move(new_path)), target_(std::move(target)),
        removal_(new_path_) {}
  ~ReplacingRawFile() override {
    if (!committed_) {
      Win32RawFile::close();
      ::DeleteFileA(new_path_.c_str());
    }
  }

  bool replaces_when_closed() const override { return true; }

  bool close() override {
    bool closed = Win32RawFile::close();
    if (closed &&
        ::MoveFileExA(new_path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
      committed_ = true;
      removal_.release();
      return true;
    }
    return false;
  }

 private:
  std::string new_path_;
  std::string target_;
  bool committed_ = false;
  RemovedBySignal removal_;
};

// A file of the run's own, removed when it is closed or dropped, and by the
// console handler.
class ScratchRawFile : public Win32RawFile {
 public:
  ScratchRawFile(HANDLE handle, std::string path)
      : Win32RawFile(handle), path_(std::move(path)), removal_(path_) {}
  ~ScratchRawFile() override { ScratchRawFile::close(); }

  bool close() override {
    if (removed_) {
      return false;
    }
    bool closed = Win32RawFile::close();
    ::DeleteFileA(path_.c_str());
    removed_ = true;
    return closed;
  }

 private:
  std::string path_;
  bool removed_ = false;
  RemovedBySignal removal_;
};

std::uint64_t clock_reading() {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart);
}

// The events that end a run from outside: Ctrl-C, Ctrl-Break, the console
// closed, the user logging off, the system shutting down.
bool is_ending_event(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
         event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread of its own while the run may be anywhere: it touches no
// state of the run but the slots, and keeps their lock, so that no file is made
// or put in place unknown to it before the process ends.
BOOL WINAPI handle_console_event(DWORD event) {
  if (!is_ending_event(event)) {
    return FALSE;
  }
  ::AcquireSRWLockExclusive(&removal_lock);
  for (const RemovalSlot& slot : removal_slots) {
    if (slot.in_use.load()) {
      ::DeleteFileA(slot.path);
    }
  }
  static const char message[] = "aborted.\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
  ::TerminateProcess(::GetCurrentProcess(), 8);
  return TRUE;
}

class Win32Host : public Host {
 public:
  Win32Host() : unique_names_(::GetCurrentProcessId(), clock_reading()) {
    out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    out_is_console_ = ::GetFileType(out_) == FILE_TYPE_CHAR;
  }
  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;
  ~Win32Host() override { flush_out(); }

  std::unique_ptr<HostFile> open_read(std::string_view dos_name) override {
    HANDLE handle = ::CreateFileA(native_path(dos_name).c_str(), GENERIC_READ, share_all, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!is_disk_file(handle, info)) {
      ::CloseHandle(handle);
      return nullptr;
    }
    return make_file(std::make_unique<Win32RawFile>(handle));
  }

  // OPEN_ALWAYS and then emptying keeps an existing file's name and
  // attributes; CREATE_ALWAYS would refuse a hidden one.
  std::unique_ptr<HostFile> open_write(std::string_view dos_name) override {
    HANDLE handle = ::CreateFileA(native_path(dos_name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return nullptr;
    }
    if (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle)) {
      ::CloseHandle(handle);
      return nullptr;
    }
    return make_file(std::make_unique<Win32RawFile>(handle));
  }

  // The new content goes to a new file in the target's directory, moved into
  // place when closed. A directory or a read-only file is left to open_write,
  // which refuses it; an existing file must be writable, as for an emptying
  // open; where no new file can be made there, the file is written in place.
  std::unique_ptr<HostFile> open_replace(std::string_view dos_name) override {
    std::string target = native_path(dos_name);
    DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return open_write(dos_name);
      }
      HANDLE probe = ::CreateFileA(target.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe == INVALID_HANDLE_VALUE) {
        return nullptr;
      }
      bool disk_file = ::GetFileType(probe) == FILE_TYPE_DISK;
      ::CloseHandle(probe);
      if (!disk_file) {
        return open_write(dos_name);
      }
    }
    std::size_t separator = target.find_last_of("\\:");
    std::string dir =
        separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
    for (int attempt = 0; attempt < unique_name_attempts; ++attempt) {
      std::string new_path = dir + ".vesk-" + unique_names_.next() + ".new";
      RemovalLocked locked;
      HANDLE handle = ::CreateFileA(new_path.c_str(), GENERIC_WRITE, removable_share, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        return make_file(std::make_unique<ReplacingRawFile>(handle, new_path, target));
      }
      DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        break;
      }
    }
    return open_write(dos_name);
  }

  // CREATE_NEW fails on any existing name, a link included, so the file is
  // always one this run made.
  std::unique_ptr<HostFile> create_unique(std::string_view dos_dir, std::string_view prefix,
                                          std::string_view suffix, std::string& created_name,
                                          CreatedFile kind) override {
    for (int attempt = 0; attempt < unique_name_attempts; ++attempt) {
      std::string name = std::string(prefix) + unique_names_.next() + std::string(suffix);
      std::string path = native_path(join_dos_name(dos_dir, name));
      RemovalLocked locked;
      HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, removable_share,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        created_name = join_dos_name(dos_dir, name);
        if (kind == CreatedFile::CREATED_SCRATCH) {
          return make_file(std::make_unique<ScratchRawFile>(handle, path));
        }
        return make_file(std::make_unique<Win32RawFile>(handle));
      }
      DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return nullptr;
      }
    }
    return nullptr;
  }

  std::optional<FileContent> read_file(std::string_view dos_name) override {
    HANDLE handle = ::CreateFileA(native_path(dos_name).c_str(), GENERIC_READ, share_all, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    std::optional<FileContent> content = read_disk_file(handle);
    ::CloseHandle(handle);
    return content;
  }

  bool is_ordinary_file(std::string_view dos_name) override {
    return !is_hidden_name(dos_name) && is_ordinary_file_or_hidden(dos_name);
  }

  bool is_ordinary_file_or_hidden(std::string_view dos_name) override {
    std::optional<Target> target = look_at(native_path(dos_name));
    return target && target->on_disk && !is_directory(*target) &&
           (target->info.dwFileAttributes & not_counted) == 0;
  }

  std::optional<std::vector<DirEntry>> list_directory(std::string_view dos_dir) override {
    std::string dir = native_path(dos_dir);
    std::optional<Target> target = look_at(dir);
    if (!target || !is_directory(*target)) {
      return std::nullopt;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(native_path(join_dos_name(dir, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    std::vector<DirEntry> entries;
    do {
      add_entry(dir, found, entries);
    } while (::FindNextFileA(search, &found));
    bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    if (!complete) {
      return std::nullopt;
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::optional<FileStamp> file_stamp(std::string_view dos_name) override {
    std::optional<Target> target = look_at(native_path(dos_name));
    if (!target || !target->on_disk || is_directory(*target)) {
      return std::nullopt;
    }
    const BY_HANDLE_FILE_INFORMATION& info = target->info;
    std::uint64_t written =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    // The system counts units of 100 ns since 1601; from 1970 on, as
    // nanoseconds, they fit the stamp.
    constexpr std::int64_t units_before_1970 = 116444736000000000;
    return FileStamp{id_of(info),
                     (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     (static_cast<std::int64_t>(written) - units_before_1970) * 100};
  }

  std::optional<FileId> directory_id(std::string_view dos_dir) override {
    std::optional<Target> target = look_at(native_path(dos_dir));
    if (!target || !is_directory(*target)) {
      return std::nullopt;
    }
    return id_of(target->info);
  }

  // The name as the disk stores it, component by component, so that a diff
  // names "makefile" where that is the file's name; a component that is not
  // there yet keeps its case.
  std::optional<std::string> replaceable_name(std::string_view dos_name) override {
    std::optional<std::string> name = Host::replaceable_name(dos_name);
    if (!name) {
      return std::nullopt;
    }
    std::string stored;
    std::size_t start = 0;
    while (start <= name->size()) {
      std::size_t end = std::min(name->find('/', start), name->size());
      std::string component = name->substr(start, end - start);
      bool plain = !component.empty() && component != "." && component != ".." &&
                   component.find_first_of("*?:") == std::string::npos;
      WIN32_FIND_DATAA found;
      HANDLE search = plain ? ::FindFirstFileA(native_path(stored + component).c_str(), &found)
                            : INVALID_HANDLE_VALUE;
      if (search != INVALID_HANDLE_VALUE) {
        ::FindClose(search);
        component = found.cFileName;
      }
      stored += component;
      if (end < name->size()) {
        stored += '/';
      }
      start = end + 1;
    }
    return stored;
  }

  bool remove_file(std::string_view dos_name) override {
    return ::DeleteFileA(native_path(dos_name).c_str()) != 0;
  }

  // The system matches variable names without regard to case; a variable
  // may be set to the empty value.
  std::optional<std::string> get_env(std::string_view name) override {
    if (name.empty() || name.find('\0') != std::string_view::npos ||
        name.find('=', 1) != std::string_view::npos) {
      return std::nullopt;
    }
    std::string key(name);
    std::string value(256, '\0');
    while (true) {
      ::SetLastError(ERROR_SUCCESS);
      DWORD size =
          ::GetEnvironmentVariableA(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
          return std::nullopt;
        }
        return std::string();
      }
      if (size < value.size()) {
        value.resize(size);
        return value;
      }
      value.resize(size);
    }
  }

  LineEnd line_end() const override { return LineEnd::LINE_END_CRLF; }

  // The processors of every group, as the system counts them.
  int processor_count() override {
    return bounded_processor_count(
        static_cast<long>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
  }

  // Where the system would go after TMP and TEMP, which the run has looked at
  // already: the user's profile, else the Windows directory.
  std::string temp_directory() override {
    std::optional<std::string> profile = get_env("USERPROFILE");
    if (profile && !profile->empty()) {
      return *profile;
    }
    char path[MAX_PATH + 1];
    UINT size = ::GetWindowsDirectoryA(path, sizeof path);
    if (size == 0 || size > MAX_PATH) {
      return ".";
    }
    return std::string(path, size);
  }

  void write_out(std::string_view text) override {
    out_buffer_.append(text);
    bool line_for_console = out_is_console_ && text.find('\n') != std::string_view::npos;
    if (line_for_console || out_buffer_.size() >= out_buffer_limit) {
      flush_out();
    }
  }

  void write_err(std::string_view text) override {
    flush_out();
    write_all(::GetStdHandle(STD_ERROR_HANDLE), text);
  }

  // A console hands over the line with "\r\n" at its end.
  std::optional<std::string> read_console_line() override {
    flush_out();
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    return read_line_bytewise([in](char& c) { return read_some(in, &c, 1) == 1; });
  }

  // A process started with Ctrl-C ignored keeps ignoring it: the system does
  // not call the handler then. The other events come whatever the caller chose.
  void install_interrupt_handler() override { ::SetConsoleCtrlHandler(handle_console_event, TRUE); }

 private:
  // Standard output that cannot be written has nowhere to be reported.
  void flush_out() {
    write_all(out_, out_buffer_);
    out_buffer_.clear();
  }

  // Files and directories that DOS would list, links followed; a dangling
  // link is left out like any other entry that is neither.
  static void add_entry(const std::string& dir, const WIN32_FIND_DATAA& found,
                        std::vector<DirEntry>& entries) {
    if (found.cFileName[0] == '.' || (found.dwFileAttributes & not_counted) != 0) {
      return;
    }
    std::optional<Target> target = look_at(native_path(join_dos_name(dir, found.cFileName)));
    if (!target || !target->on_disk) {
      return;
    }
    entries.push_back(DirEntry{found.cFileName, is_directory(*target), id_of(target->info)});
  }

  static std::optional<FileContent> read_disk_file(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!is_disk_file(handle, info)) {
      return std::nullopt;
    }
    std::optional<FileBytes> bytes = read_to_end(
        static_cast<std::size_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow,
        [handle](char* buffer, std::size_t size) { return read_some(handle, buffer, size); });
    if (!bytes) {
      return std::nullopt;
    }
    return FileContent{std::move(*bytes), id_of(info)};
  }

  HANDLE out_ = INVALID_HANDLE_VALUE;
  std::string out_buffer_;
  // A person watching sees each whole line at once, and an interrupt loses at
  // most the line being written.
  bool out_is_console_ = false;
  UniqueNames unique_names_;
};

} // namespace

std::unique_ptr<Host> make_real_host() { return std::make_unique<Win32Host>(); }

// Console control events come on a thread of their own: a scan thread needs
// nothing blocked.
std::thread start_scan_thread(std::function<void()> work) { return std::thread(std::move(work)); }

// The heap's own way of giving memory back does here.
void prepare_memory_for_threads() {}

} // namespace vesk
