// The host on a POSIX system. DOS names reach host paths through the shared
// resolver; the names in each directory are read once and kept for the run, as
// is what each path's existence and regular-file tests found (a listing
// answers them for its entries), and every file this host creates or removes
// drops what it kept, so a later test finds the makefile, its backup or a
// response file it has just written.
// What is kept is shared by the threads that scan at once, under locks held
// only while a table is read or changed.
// Standard output is buffered and written out before standard error, before
// the console is read, at each line end on a terminal and when the host goes
// away.
#include "host/buffered_file.h"
#include "host/dos_names.h"
#include "host/host.h"
#include "host/real_host_common.h"
#include "host/thread_host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <shared_mutex>
#include <signal.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vesk {
namespace {

constexpr std::size_t out_buffer_limit = 8 * 1024;
constexpr int unique_name_attempts = 100;

// Writes every byte, resuming after interruptions and short writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Bytes read, 0 at the end, -1 on an error.
long read_some(int fd, char* buffer, std::size_t size) {
  while (true) {
    ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) {
      return static_cast<long>(got);
    }
  }
}

int open_retrying(const char* path, int flags, mode_t mode) {
  while (true) {
    int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
  }
}

FileId id_of(const struct stat& status) {
  return FileId{static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino)};
}

// The time of the last change to the file's content, in nanoseconds.
std::int64_t modified_ns(const struct stat& status) {
#ifdef __APPLE__
  const struct timespec& modified = status.st_mtimespec;
#else
  const struct timespec& modified = status.st_mtim;
#endif
  return static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
}

// The names with the one at order[k] moved to place k, in place: each cycle
// of the order is followed once, so every name moves once and no second
// table is made. The order is used up.
std::vector<std::string> put_in_order(std::vector<std::string> names,
                                      std::vector<std::uint32_t> order) {
  constexpr std::uint32_t placed = UINT32_MAX;
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == placed) {
      continue;
    }
    std::string held = std::move(names[start]);
    std::size_t at = start;
    while (true) {
      std::size_t from = order[at];
      order[at] = placed;
      if (from == start) {
        names[at] = std::move(held);
        break;
      }
      names[at] = std::move(names[from]);
      at = from;
    }
  }
  return names;
}

std::vector<std::string> in_byte_order(std::vector<std::string> names) {
  std::vector<std::uint32_t> order = byte_order(names);
  return put_in_order(std::move(names), std::move(order));
}

// What one reading of a directory gives: its listing, and every name in it
// as the resolver looks names up, "." and ".." left out; both in byte order.
struct Listing {
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
};

// The system calls name the current directory ".", the resolver "".
const char* syscall_path(const std::string& host_path) {
  return host_path.empty() ? "." : host_path.c_str();
}

// The system calls on one open descriptor.
class PosixRawFile : public RawFile {
 public:
  explicit PosixRawFile(int fd) : fd_(fd) {}
  PosixRawFile(const PosixRawFile&) = delete;
  PosixRawFile& operator=(const PosixRawFile&) = delete;
  ~PosixRawFile() override { PosixRawFile::close(); }

  long read(char* buffer, std::size_t size) override { return read_some(fd_, buffer, size); }
  bool write(std::string_view bytes) override { return write_all(fd_, bytes); }
  bool seek_to_start() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }
  bool close() override {
    if (fd_ < 0) {
      return false;
    }
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::unique_ptr<HostFile> make_file(std::unique_ptr<RawFile> raw) {
  return std::make_unique<BufferedFile>(std::move(raw));
}

// The signals that end a run from outside: an interrupt and a quit from the
// keyboard, a request to end, a terminal that went away, and a reader of
// standard output that went away (`vesk --check | head`) while the run still
// holds files of its own.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// What the signal handler needs: the files it removes, the new files of
// replacements under way and the run's scratch files. A slot's path is written
// before its flag is set and the flag cleared before the path changes; slots
// are taken with the signals held, so no file is ever made unknown to the
// handler. A run has at most a few such files at once.
struct RemovalSlot {
  char path[4096];
  volatile std::sig_atomic_t in_use;
};
RemovalSlot removal_slots[8];

// Holds the ending signals back while it lives; one that came meanwhile is
// delivered when it goes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : ending_signals) {
      sigaddset(&held, signal_number);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// A file that the signal handler removes, from construction (with the signals
// held, right after the file is made) until release(). A path too long for a
// slot, or no free slot, leaves the file unknown to the handler.
class RemovedBySignal {
 public:
  explicit RemovedBySignal(const std::string& path) {
    if (path.size() >= sizeof removal_slots[0].path) {
      return;
    }
    for (std::size_t index = 0; index < std::size(removal_slots); ++index) {
      if (removal_slots[index].in_use == 0) {
        std::memcpy(removal_slots[index].path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        removal_slots[index].in_use = 1;
        slot_ = static_cast<int>(index);
        return;
      }
    }
  }
  RemovedBySignal(const RemovedBySignal&) = delete;
  RemovedBySignal& operator=(const RemovedBySignal&) = delete;
  ~RemovedBySignal() { release(); }

  // Only once the file is in place or removed: a signal before finds it to
  // remove, or finds nothing under its name.
  void release() {
    if (slot_ >= 0) {
      removal_slots[slot_].in_use = 0;
      slot_ = -1;
    }
  }

 private:
  int slot_ = -1;
};

// The regular file at the path, when it is large, opened to be held, or -1.
// Held open across the rename that replaces it or the unlink that removes
// it, the file's storage is freed when it is closed, not by the rename or
// the unlink: for a large file that takes the kernel some time.
int open_held(const std::string& path) {
  // Below this, starting a thread costs more than the close it puts off.
  constexpr off_t worth_a_thread = 16 * 1024 * 1024;
  int fd = ::open(syscall_path(path), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat status;
  if (fd >= 0 &&
      (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < worth_a_thread)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes the file on a thread of its own, so that the run goes on while its
// storage is freed; at once when no thread can be started.
void close_later(int fd) {
  if (fd < 0) {
    return;
  }
  try {
    start_scan_thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

// A new file beside the one it replaces, renamed into place when closed; until
// then the old file is untouched. One that is never closed removes its new
// file, leaving everything as it was.
class ReplacingRawFile : public PosixRawFile {
 public:
  ReplacingRawFile(int fd, std::string new_path, std::string target)
      : PosixRawFile(fd), new_path_(std::move(new_path)), target_(std::move(target)),
        removal_(new_path_) {}
  ~ReplacingRawFile() override {
    if (!committed_) {
      PosixRawFile::close();
      ::unlink(new_path_.c_str());
    }
  }

  bool replaces_when_closed() const override { return true; }

  bool close() override {
    if (PosixRawFile::close()) {
      int replaced = open_held(target_);
      if (::rename(new_path_.c_str(), target_.c_str()) == 0) {
        committed_ = true;
        removal_.release();
      }
      close_later(replaced);
    }
    return committed_;
  }

 private:
  std::string new_path_;
  std::string target_;
  bool committed_ = false;
  RemovedBySignal removal_;
};

// A file of the run's own, removed when it is closed or dropped, and by the
// signal handler.
class ScratchRawFile : public PosixRawFile {
 public:
  ScratchRawFile(int fd, std::string path)
      : PosixRawFile(fd), path_(std::move(path)), removal_(path_) {}
  ~ScratchRawFile() override { ScratchRawFile::close(); }

  bool close() override {
    if (removed_) {
      return false;
    }
    bool closed = PosixRawFile::close();
    ::unlink(path_.c_str());
    removed_ = true;
    return closed;
  }

 private:
  std::string path_;
  bool removed_ = false;
  RemovedBySignal removal_;
};

// Only async-signal-safe calls: the run may be anywhere when the signal comes.
void handle_ending_signal(int) {
  for (const RemovalSlot& slot : removal_slots) {
    if (slot.in_use != 0) {
      ::unlink(slot.path);
    }
  }
  static const char message[] = "aborted.\n";
  ssize_t ignored = ::write(2, message, sizeof message - 1);
  (void)ignored;
  _exit(8);
}

// A signal that the caller of the program chose to ignore stays ignored, as
// for a job started in the background. While the handler runs, the other
// ending signals wait, and since it ends the process they never come.
void catch_signal(int signal_number) {
  struct sigaction previous {};
  if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handle_ending_signal;
  sigemptyset(&action.sa_mask);
  for (int other : ending_signals) {
    sigaddset(&action.sa_mask, other);
  }
  ::sigaction(signal_number, &action, nullptr);
}

// What the tests of a path found: whether lstat finds an entry there, and
// whether stat finds a regular file. One lstat answers both unless the entry
// is a symbolic link, as stat fails wherever lstat does.
struct PathFacts {
  bool exists = false;
  bool regular = false;
};

PathFacts test_path(std::string_view path) {
  std::string terminated(path);
  struct stat status;
  if (::lstat(terminated.c_str(), &status) != 0) {
    return PathFacts{};
  }
  if (S_ISLNK(status.st_mode) && ::stat(terminated.c_str(), &status) != 0) {
    return PathFacts{true, false};
  }
  return PathFacts{true, S_ISREG(status.st_mode)};
}

// The facts found for each path, in shards with a lock each, so that threads
// that test different paths seldom wait for one another. A path is hashed
// once: the hash picks the shard and the slot in it.
class PathTests {
 public:
  // The kept facts of the path, else the test's, made outside the lock; a
  // thread that made them meanwhile leaves the same facts.
  template <typename Test> PathFacts answer(std::string_view path, Test test) {
    std::size_t hash = std::hash<std::string_view>{}(path);
    Shard& shard = shards_[hash % shard_count];
    {
      std::lock_guard<std::mutex> guard(shard.lock);
      if (const PathFacts* found = shard.find(path, hash)) {
        return *found;
      }
    }
    PathFacts made = test(path);
    std::lock_guard<std::mutex> guard(shard.lock);
    return shard.keep(path, hash, made);
  }
  // Keeps the facts of each of count paths unless some are kept: path_of(i)
  // gives the i-th path (valid until its next call), facts_of(i) its facts.
  // The paths are kept a shard at a time, each shard locked once and first
  // made room in for all of its new paths, so that the keeping stays in one
  // shard's slots for a while rather than jumping between all of them.
  template <typename PathOf, typename FactsOf>
  void keep_all(std::size_t count, PathOf path_of, FactsOf facts_of) {
    std::vector<std::size_t> hashes(count);
    std::array<std::size_t, shard_count + 1> first{}; // of each shard's paths in by_shard
    for (std::size_t index = 0; index < count; ++index) {
      hashes[index] = std::hash<std::string_view>{}(path_of(index));
      ++first[hashes[index] % shard_count + 1];
    }
    for (std::size_t at = 0; at < shard_count; ++at) {
      first[at + 1] += first[at];
    }
    std::vector<std::uint32_t> by_shard(count);
    std::array<std::size_t, shard_count + 1> next = first;
    for (std::size_t index = 0; index < count; ++index) {
      by_shard[next[hashes[index] % shard_count]++] = static_cast<std::uint32_t>(index);
    }
    for (std::size_t at = 0; at < shard_count; ++at) {
      Shard& shard = shards_[at];
      std::lock_guard<std::mutex> guard(shard.lock);
      shard.make_room(shard.used + first[at + 1] - first[at]);
      for (std::size_t place = first[at]; place < first[at + 1]; ++place) {
        std::uint32_t index = by_shard[place];
        shard.keep(path_of(index), hashes[index], facts_of(index));
      }
    }
  }
  // A path in 16 bytes: its place in its shard's texts, and the bits of its
  // hash that find its slot.
  struct Slot {
    std::uint32_t first = 0;
    std::uint32_t size = 0;
    std::uint32_t key = 0;
    PathFacts facts;
    bool used = false;
  };
  struct Kept {
    std::vector<Slot> slots;
    std::string texts; // the paths, one after the other
  };
  // Forgets every path; what was kept is handed back, to be freed by the
  // caller, with the count of paths it holds.
  std::vector<Kept> take_all(std::size_t& count) {
    std::vector<Kept> taken;
    taken.reserve(shard_count);
    count = 0;
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> guard(shard.lock);
      count += shard.used;
      taken.push_back(std::move(shard.kept));
      shard.kept = Kept{};
      shard.used = 0;
    }
    return taken;
  }

 private:
  static constexpr std::size_t shard_count = 64;
  // Open addressing over a power of two of slots, at most half of them used;
  // the slot is found from the bits of the hash above those of the shard.
  struct alignas(64) Shard {
    std::mutex lock;
    Kept kept;
    std::size_t used = 0;

    static std::uint32_t key_of(std::size_t hash) {
      return static_cast<std::uint32_t>(hash / shard_count);
    }
    std::size_t mask() const { return kept.slots.size() - 1; }
    const PathFacts* find(std::string_view path, std::size_t hash) const {
      if (kept.slots.empty()) {
        return nullptr;
      }
      std::uint32_t key = key_of(hash);
      for (std::size_t index = key & mask(); kept.slots[index].used; index = (index + 1) & mask()) {
        const Slot& slot = kept.slots[index];
        if (slot.key == key && std::string_view(kept.texts).substr(slot.first, slot.size) == path) {
          return &slot.facts;
        }
      }
      return nullptr;
    }
    // The facts kept for the path: those given unless some were kept.
    PathFacts keep(std::string_view path, std::size_t hash, PathFacts facts) {
      if (const PathFacts* found = find(path, hash)) {
        return *found;
      }
      make_room(used + 1);
      std::uint32_t key = key_of(hash);
      std::size_t index = key & mask();
      while (kept.slots[index].used) {
        index = (index + 1) & mask();
      }
      kept.slots[index] = Slot{static_cast<std::uint32_t>(kept.texts.size()),
                               static_cast<std::uint32_t>(path.size()), key, facts, true};
      kept.texts += path;
      ++used;
      return facts;
    }
    // Room for count paths: at least twice as many slots.
    void make_room(std::size_t count) {
      if (2 * count <= kept.slots.size()) {
        return;
      }
      std::size_t size = kept.slots.empty() ? 64 : 2 * kept.slots.size();
      while (size < 2 * count) {
        size *= 2;
      }
      std::vector<Slot> old = std::move(kept.slots);
      kept.slots = std::vector<Slot>(size);
      for (const Slot& slot : old) {
        if (slot.used) {
          std::size_t index = slot.key & mask();
          while (kept.slots[index].used) {
            index = (index + 1) & mask();
          }
          kept.slots[index] = slot;
        }
      }
    }
  };
  std::array<Shard, shard_count> shards_;
};

class PosixHost : public Host {
 public:
  PosixHost()
      : unique_names_(static_cast<std::uint64_t>(::getpid()),
                      static_cast<std::uint64_t>(
                          std::chrono::steady_clock::now().time_since_epoch().count())) {
    lookup_.exists = [this](std::string_view path) { return path_facts(path).exists; };
    lookup_.list_names = [this](const std::string& dir) { return cached_names(dir); };
    lookup_.find_folded = [this](const std::string& dir, std::string_view name) {
      return folded_entry(dir, name);
    };
    out_is_terminal_ = ::isatty(1) == 1;
  }
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;
  ~PosixHost() override { flush_out(); }

  std::unique_ptr<HostFile> open_read(std::string_view dos_name) override {
    std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
    if (!path) {
      return nullptr;
    }
    // O_NONBLOCK keeps a FIFO or device from blocking the open; only regular
    // files are read, where the flag changes nothing.
    int fd = open_retrying(syscall_path(*path), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
      return nullptr;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return make_file(std::make_unique<PosixRawFile>(fd));
  }

  std::unique_ptr<HostFile> open_write(std::string_view dos_name) override {
    std::optional<std::string> path = resolve_dos_name_for_writing(dos_name, lookup_);
    if (!path) {
      return nullptr;
    }
    // O_NONBLOCK: a FIFO without a reader fails instead of blocking the run.
    int fd = open_retrying(syscall_path(*path),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
      return nullptr;
    }
    forget_directories();
    return make_file(std::make_unique<PosixRawFile>(fd));
  }

  // The new content goes to a new file in the target's own directory (a
  // symbolic link's target, not the link) and is renamed into place when
  // closed. An existing file keeps its permissions and must be writable, as
  // for an emptying open. Anything but a regular file or a new name, and a
  // directory where no new file can be made, is written in place.
  std::unique_ptr<HostFile> open_replace(std::string_view dos_name) override {
    std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
    struct stat status;
    std::string target;
    mode_t mode = 0666;
    if (path && ::lstat(syscall_path(*path), &status) == 0) {
      if (::stat(syscall_path(*path), &status) != 0 || !S_ISREG(status.st_mode)) {
        return open_write(dos_name);
      }
      int probe = open_retrying(syscall_path(*path), O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0);
      if (probe < 0) {
        return nullptr;
      }
      ::close(probe);
      char* real = ::realpath(syscall_path(*path), nullptr);
      if (real == nullptr) {
        return open_write(dos_name);
      }
      target = real;
      std::free(real);
      mode = status.st_mode & 07777;
    } else {
      std::optional<std::string> new_path = resolve_dos_name_for_writing(dos_name, lookup_);
      if (!new_path) {
        return nullptr;
      }
      target = *new_path;
      path.reset();
    }
    std::string dir = target.substr(0, target.rfind('/') + 1);
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < unique_name_attempts; ++attempt) {
      std::string new_path = dir + ".vesk-" + unique_names_.next() + ".new";
      // Made and recorded for the signal handler as one step, so that a
      // signal never leaves a new file it does not know of.
      SignalsHeld held;
      int fd = open_retrying(new_path.c_str(), flags, path ? 0600 : mode);
      if (fd >= 0) {
        if (path) {
          ::fchmod(fd, mode);
          if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
            // Another owner's file keeps its permissions, now under our name.
          }
        }
        forget_directories();
        return make_file(std::make_unique<ReplacingRawFile>(fd, new_path, target));
      }
      if (errno != EEXIST) {
        break;
      }
    }
    return open_write(dos_name);
  }

  std::unique_ptr<HostFile> create_unique(std::string_view dos_dir, std::string_view prefix,
                                          std::string_view suffix, std::string& created_name,
                                          CreatedFile kind) override {
    std::optional<std::string> dir = resolve_dos_name(dos_dir, lookup_);
    if (!dir) {
      return nullptr;
    }
    constexpr int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < unique_name_attempts; ++attempt) {
      std::string name = std::string(prefix) + unique_names_.next() + std::string(suffix);
      std::string path = join_dos_name(*dir, name);
      SignalsHeld held;
      int fd = open_retrying(path.c_str(), flags, 0600);
      if (fd >= 0) {
        forget_directories();
        created_name = join_dos_name(dos_dir, name);
        if (kind == CreatedFile::CREATED_SCRATCH) {
          return make_file(std::make_unique<ScratchRawFile>(fd, path));
        }
        return make_file(std::make_unique<PosixRawFile>(fd));
      }
      if (errno != EEXIST) {
        return nullptr;
      }
    }
    return nullptr;
  }

  std::optional<FileContent> read_file(std::string_view dos_name) override {
    std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
    if (!path) {
      return std::nullopt;
    }
    int fd = open_retrying(syscall_path(*path), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
      return std::nullopt;
    }
    std::optional<FileContent> content = read_regular_file(fd);
    ::close(fd);
    return content;
  }

  bool reads_concurrently() const override { return true; }

  bool is_ordinary_file(std::string_view dos_name) override {
    return !is_hidden_name(dos_name) && is_ordinary_file_or_hidden(dos_name);
  }

  // A name that is its own host path and exists resolves to itself, so one
  // look at its path's facts answers.
  bool is_ordinary_file_or_hidden(std::string_view dos_name) override {
    if (is_own_host_path(dos_name)) {
      PathFacts facts = path_facts(dos_name);
      if (facts.exists) {
        return facts.regular;
      }
    }
    std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
    return path && path_facts(syscall_path(*path)).regular;
  }

  std::optional<std::vector<DirEntry>> list_directory(std::string_view dos_dir) override {
    std::optional<std::string> path = resolve_dos_name(dos_dir, lookup_);
    if (!path) {
      return std::nullopt;
    }
    DIR* dir = ::opendir(syscall_path(*path));
    if (dir == nullptr) {
      return std::nullopt;
    }
    std::optional<Listing> listing = read_listing(dir);
    ::closedir(dir);
    if (!listing) {
      return std::nullopt;
    }
    remember_entries(*path, listing->entries);
    // A name then looked up there without regard to case reads it no more.
    keep_names(*path, std::move(listing->names));
    return std::move(listing->entries);
  }

  std::optional<FileId> file_id(std::string_view dos_name) override {
    std::optional<FileStamp> stamp = resolved_stamp(dos_name, S_IFREG);
    return stamp ? std::optional<FileId>(stamp->id) : std::nullopt;
  }

  std::optional<FileStamp> file_stamp(std::string_view dos_name) override {
    return resolved_stamp(dos_name, S_IFREG);
  }

  std::optional<FileId> directory_id(std::string_view dos_dir) override {
    std::optional<FileStamp> stamp = resolved_stamp(dos_dir, S_IFDIR);
    return stamp ? std::optional<FileId>(stamp->id) : std::nullopt;
  }

  // As open_replace finds the name: a link counts as what it points to, and a
  // name that is not there yet needs a directory to be made in. For a link to
  // a name not there yet, that is the directory of the name the last link
  // gives, where the run's open makes the file.
  std::optional<std::string> replaceable_name(std::string_view dos_name) override {
    std::optional<std::string> path = resolve_dos_name_for_writing(dos_name, lookup_);
    if (!path) {
      return std::nullopt;
    }
    struct stat status;
    if (::stat(syscall_path(*path), &status) == 0) {
      return S_ISREG(status.st_mode) ? path : std::nullopt;
    }
    if (errno != ENOENT) {
      return std::nullopt;
    }
    // The stat ended in ENOENT, so the chain of links was not endless; the
    // bound holds should it be made so meanwhile.
    std::string made = *path;
    char target[4096];
    ssize_t size = 0;
    for (int hop = 0;
         hop < 64 && (size = ::readlink(syscall_path(made), target, sizeof target)) > 0; ++hop) {
      std::string_view link(target, static_cast<std::size_t>(size));
      made = link.front() == '/' ? std::string(link)
                                 : made.substr(0, made.rfind('/') + 1) + std::string(link);
    }
    std::string dir = made.substr(0, made.rfind('/') + 1);
    if (::stat(syscall_path(dir), &status) != 0 || !S_ISDIR(status.st_mode)) {
      return std::nullopt;
    }
    return path;
  }

  // A large file is held open across the unlink, its storage freed by the
  // close on a thread of its own.
  bool remove_file(std::string_view dos_name) override {
    std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
    if (!path) {
      return false;
    }
    int held = open_held(*path);
    bool removed = ::unlink(syscall_path(*path)) == 0;
    close_later(held);
    if (!removed) {
      return false;
    }
    forget_directories();
    return true;
  }

  std::optional<std::string> get_env(std::string_view name) override {
    if (name.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  }

  std::string temp_directory() override {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? std::string(dir) : std::string("/tmp");
  }
  LineEnd line_end() const override { return LineEnd::LINE_END_LF; }

  // The processors of the affinity mask, where the system keeps one.
  int processor_count() override {
    long count = 0;
#ifdef CPU_COUNT
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if (::sched_getaffinity(0, sizeof(processors), &processors) == 0) {
      count = CPU_COUNT(&processors);
    }
#endif
    return bounded_processor_count(count);
  }

  void write_out(std::string_view text) override {
    out_buffer_.append(text);
    bool line_for_terminal = out_is_terminal_ && text.find('\n') != std::string_view::npos;
    if (line_for_terminal || out_buffer_.size() >= out_buffer_limit) {
      flush_out();
    }
  }

  void write_err(std::string_view text) override {
    flush_out();
    write_all(2, text);
  }

  std::optional<std::string> read_console_line() override {
    flush_out();
    return read_line_bytewise([](char& c) { return read_some(0, &c, 1) == 1; });
  }

  void install_interrupt_handler() override {
    for (int signal_number : ending_signals) {
      catch_signal(signal_number);
    }
  }

 private:
  // Standard output that cannot be written has nowhere to be reported.
  void flush_out() {
    write_all(1, out_buffer_);
    out_buffer_.clear();
  }

  // Drops what was kept about the directories, after this host changed one.
  // What was kept goes at once; for a large project it is freed on a thread
  // of its own while the run goes on.
  void forget_directories() {
    struct Forgotten {
      std::map<std::string, std::optional<std::vector<std::string>>> names;
      std::unordered_map<std::string, FoldedNames> folded;
      std::vector<PathTests::Kept> facts;
    };
    auto forgotten = std::make_unique<Forgotten>();
    {
      std::lock_guard<std::shared_mutex> guard(cache_lock_);
      forgotten->folded.swap(folded_);
      forgotten->names.swap(names_);
    }
    std::size_t paths = 0;
    forgotten->facts = path_facts_.take_all(paths);
    // Below this, starting a thread costs more than the freeing it puts off.
    constexpr std::size_t worth_a_thread = 4096;
    if (paths < worth_a_thread) {
      return;
    }
    Forgotten* gone = forgotten.release();
    try {
      start_scan_thread([gone] { delete gone; }).detach();
    } catch (const std::system_error&) {
      delete gone;
    }
  }

  // The stamp of what the DOS name resolves to, a link followed, when it is
  // of the type (S_IFREG, S_IFDIR); nothing otherwise.
  std::optional<FileStamp> resolved_stamp(std::string_view dos_name, mode_t type) {
    std::optional<std::string> path = resolve_dos_name(dos_name, lookup_);
    struct stat status;
    if (!path || ::stat(syscall_path(*path), &status) != 0 || (status.st_mode & S_IFMT) != type) {
      return std::nullopt;
    }
    return FileStamp{id_of(status), static_cast<std::uint64_t>(status.st_size),
                     modified_ns(status)};
  }

  PathFacts path_facts(std::string_view path) { return path_facts_.answer(path, test_path); }

  // A listing has just seen its entries exist, as regular files or directories.
  void remember_entries(const std::string& dir, const std::vector<DirEntry>& entries) {
    std::string path = dir.empty() ? dir : dir + "/";
    std::size_t name_at = path.size();
    path_facts_.keep_all(
        entries.size(),
        [&](std::size_t index) -> std::string_view {
          if (dir.empty()) {
            return entries[index].name;
          }
          path.resize(name_at);
          path += entries[index].name;
          return path;
        },
        [&](std::size_t index) {
          return PathFacts{true, !entries[index].is_directory};
        });
  }

  using FoldedNames = std::unordered_map<std::string, const std::string*>;

  // Each directory's names by their folded form, made the first time a name
  // is looked up there, so a directory of many files is not searched name by
  // name for every lookup.
  std::optional<const std::string*> folded_entry(const std::string& dir, std::string_view name) {
    const std::vector<std::string>* names = cached_names(dir);
    if (names == nullptr) {
      return std::nullopt;
    }
    const FoldedNames* folded = find_folded_table(dir);
    if (folded == nullptr) {
      // Made once: a thread that finds it missing meanwhile waits for it.
      std::lock_guard<std::mutex> filling(fill_lock_);
      folded = find_folded_table(dir);
      if (folded == nullptr) {
        folded = keep_folded_table(dir, *names);
      }
    }
    // A table once made is not changed while it is kept.
    auto found = folded->find(fold_name(name));
    return found == folded->end() ? nullptr : found->second;
  }

  const FoldedNames* keep_folded_table(const std::string& dir,
                                       const std::vector<std::string>& names) {
    FoldedNames made;
    for (const std::string& entry : names) {
      auto [slot, inserted] = made.try_emplace(fold_name(entry), &entry);
      if (!inserted && entry < *slot->second) {
        slot->second = &entry;
      }
    }
    std::lock_guard<std::shared_mutex> guard(cache_lock_);
    return &folded_.try_emplace(dir, std::move(made)).first->second;
  }

  const FoldedNames* find_folded_table(const std::string& dir) {
    std::shared_lock<std::shared_mutex> guard(cache_lock_);
    auto known = folded_.find(dir);
    return known == folded_.end() ? nullptr : &known->second;
  }

  // The listing of the directory, read once: a thread that finds it missing
  // while another reads it waits for that one, rather than reading it too.
  const std::vector<std::string>* cached_names(const std::string& dir) {
    const std::optional<std::vector<std::string>>* known = find_names(dir);
    if (known == nullptr) {
      std::lock_guard<std::mutex> filling(fill_lock_);
      known = find_names(dir);
      if (known == nullptr) {
        known = keep_names(dir, read_names(dir));
      }
    }
    return *known ? &**known : nullptr;
  }

  const std::optional<std::vector<std::string>>* find_names(const std::string& dir) {
    std::shared_lock<std::shared_mutex> guard(cache_lock_);
    auto found = names_.find(dir);
    return found == names_.end() ? nullptr : &found->second;
  }

  const std::optional<std::vector<std::string>>*
  keep_names(const std::string& dir, std::optional<std::vector<std::string>> names) {
    std::lock_guard<std::shared_mutex> guard(cache_lock_);
    return &names_.emplace(dir, std::move(names)).first->second;
  }

  static std::optional<std::vector<std::string>> read_names(const std::string& dir_path) {
    DIR* dir = ::opendir(syscall_path(dir_path));
    if (dir == nullptr) {
      return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        names.emplace_back(name);
      }
    }
    ::closedir(dir);
    return in_byte_order(std::move(names));
  }

  // Ordinary files and directories, links followed; a dangling link or a
  // link loop is left out like any other entry that is neither.
  // A regular file that the directory entry says is one needs no stat of its
  // own: its identity is the entry's inode on the directory's device.
  // Each name is read once and the names sorted once; the entries take
  // their names in that order.
  static std::optional<Listing> read_listing(DIR* dir) {
    struct Found {
      bool listed = false;
      bool is_directory = false;
      FileId id;
    };
    std::vector<std::string> names;
    std::vector<Found> found; // by name
    struct stat dir_status;
    // No room is made from the directory's size: the names are kept for the
    // run, and even a small directory tells a size of a page or more.
    bool know_device = ::fstat(::dirfd(dir), &dir_status) == 0;
    std::size_t listed = 0;
    while (true) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) {
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      names.emplace_back(name);
      Found& facts = found.emplace_back();
      if (name[0] == '.') {
        continue;
      }
      struct stat status;
      if (know_device && entry->d_type == DT_REG) {
        facts = Found{true, false,
                      FileId{static_cast<std::uint64_t>(dir_status.st_dev),
                             static_cast<std::uint64_t>(entry->d_ino)}};
      } else if (::fstatat(::dirfd(dir), entry->d_name, &status, 0) == 0 &&
                 (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
        facts = Found{true, S_ISDIR(status.st_mode), id_of(status)};
      }
      listed += facts.listed ? 1 : 0;
    }
    if (errno != 0) {
      return std::nullopt;
    }
    Listing listing;
    listing.entries.reserve(listed);
    std::vector<std::uint32_t> order = byte_order(names);
    for (std::uint32_t index : order) {
      const Found& facts = found[index];
      if (facts.listed) {
        listing.entries.push_back(DirEntry{names[index], facts.is_directory, facts.id});
      }
    }
    listing.names = put_in_order(std::move(names), std::move(order));
    return listing;
  }

  static std::optional<FileContent> read_regular_file(int fd) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      return std::nullopt;
    }
    std::optional<FileBytes> bytes =
        read_to_end(static_cast<std::size_t>(status.st_size),
                    [fd](char* buffer, std::size_t size) { return read_some(fd, buffer, size); });
    if (!bytes) {
      return std::nullopt;
    }
    return FileContent{std::move(*bytes), id_of(status)};
  }

  HostNameLookup lookup_;
  std::shared_mutex cache_lock_; // over names_ and folded_
  std::mutex fill_lock_;         // held while a listing or a folded table is made
  std::map<std::string, std::optional<std::vector<std::string>>> names_;
  std::unordered_map<std::string, FoldedNames> folded_;
  // By the path given to the system calls.
  PathTests path_facts_;
  std::string out_buffer_;
  // A person watching sees each whole line at once, and an interrupt loses at
  // most the line being written.
  bool out_is_terminal_ = false;
  UniqueNames unique_names_;
};

} // namespace

std::unique_ptr<Host> make_real_host() { return std::make_unique<PosixHost>(); }

// Large blocks each mapped for itself, and given back to the system when
// freed. Left to itself, the C library raises that size to the largest block
// freed so far: once a table that grows by doubling has let go of its old
// storage, blocks of that size are carved from the heap, and what the next
// growth frees there stays with the process. On many scan threads, each with
// tables of its own, that held a twentieth of the run's memory at its peak;
// on one thread it is little, and the heap's blocks, already in memory, are
// quicker to reuse.
void prepare_memory_for_threads() {
#if defined(__GLIBC__)
  constexpr int mapped_from = 128 * 1024;
  ::mallopt(M_MMAP_THRESHOLD, mapped_from);
#endif
}

// A new thread takes the signal mask of the thread that creates it, so the
// creating thread blocks the ending signals while it creates one.
std::thread start_scan_thread(std::function<void()> work) {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal_number : ending_signals) {
    sigaddset(&ending, signal_number);
  }
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::move(work));
}

} // namespace vesk
