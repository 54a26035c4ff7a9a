// Starting vesk as a child process, draining its output within the time bound,
// the scratch trees, and the unprivileged user that root's runs take on.
#include "process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef VESK_BINARY
#error "VESK_BINARY must name the binary under test"
#endif

namespace vesk::robustness {

// Forks and execs a child under a deadline, then gathers what it wrote, how it ended and what it
// used. Building a Process starts the child; wait_for_output and send_input may then deal with it
// while it lives, and finish drains the pipes, reaps it and returns a RunResult. Text read early
// stays in out_ and err_ until finish moves it into the result, so it is not lost between the
// calls. The parent reports failed setup by exceptions from must, the child only by its exit
// status. Under root, unprivileged_ids decides whether a run can change user, and hand_over gives
// a tree to that same user.
const char* vesk_binary() { return VESK_BINARY; }

namespace {

constexpr uid_t nobody_id = 65534;

// Reads errno itself, so the checked call has to be the last one made before it.
void must(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }
}

std::string scratch_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

// The pointers lead into the strings' own buffers: the vector passed in must outlive them and stay
// unchanged until exec.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) {
    pointers.push_back(text.data());
  }
  // execve finds the end of argv and envp by this null pointer.
  pointers.push_back(nullptr);
  return pointers;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const RunRequest& request, int in_fd, int out_fd, int err_fd,
                             char* const* argv, char* const* envp, const Ids* ids) {
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  // The run must see the signals as a terminal would deliver them, whatever
  // the test runner ignores or blocks.
  struct sigaction action {};
  // Ignored signals stay ignored across execve, and so does the blocked mask cleared below; both
  // need resetting here.
  action.sa_handler = SIG_DFL;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    ::sigaction(signal_number, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Groups go first and the user last, because after setuid the process no longer has the right to
  // change its groups. Status 126 marks a failed setup step, 127 a failed exec.
  if (ids != nullptr &&
      (::setgroups(0, nullptr) != 0 || ::setgid(ids->gid) != 0 || ::setuid(ids->uid) != 0)) {
    ::_exit(126);
  }
  // Comes after the change of user, so the directory must be one that user can enter.
  if (::chdir(request.dir.c_str()) != 0) {
    ::_exit(126);
  }
  // Zero means no limit. The limit survives execve, and setting it this late keeps it off the
  // steps above.
  if (request.address_space_limit > 0) {
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = request.address_space_limit;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(126);
    }
  }
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

// True when a child process that has become the unprivileged user passes the
// check, which runs in the child (between fork and _exit: no allocation).
template <typename Check> bool passes_as_nobody(Check check) {
  pid_t child = ::fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nobody_id) == 0 &&
                   ::setuid(nobody_id) == 0 && ::geteuid() == nobody_id;
    ::_exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal counts as a failed check, like a nonzero exit.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when the unprivileged user can run the binary where it stands.
bool runnable_unprivileged(const char* path) {
  // access() judges by the real user id, which setuid called by root changes along with the
  // effective one.
  return passes_as_nobody([path] { return ::access(path, X_OK) == 0; });
}

// The binary for a run as the unprivileged user. A build tree inside a private
// directory (a clone in a mkdtemp directory, say) is closed to that user, so
// the binary is then copied once to a scratch directory open to all.
const std::string& unprivileged_binary() {
  // The copy goes when the test program ends.
  struct Copy {
    Copy() {
      if (runnable_unprivileged(vesk_binary())) {
        // dir stays empty on this path, which tells the destructor that there is no copy to
        // delete.
        path = vesk_binary();
        return;
      }
      dir = scratch_root() + "/vesk-robust-bin.XXXXXX";
      must(::mkdtemp(dir.data()) != nullptr, "mkdtemp");
      // mkdtemp makes the directory with mode 0700, which would shut the unprivileged user out
      // again.
      must(::chmod(dir.c_str(), 0755) == 0, "chmod");
      path = dir + "/vesk";
      fs::copy_file(vesk_binary(), path, fs::copy_options::overwrite_existing);
      must(::chmod(path.c_str(), 0755) == 0, "chmod");
    }
    ~Copy() {
      if (!dir.empty()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
      }
    }
    std::string dir;
    std::string path;
  };
  static const Copy copy;
  return copy.path;
}

// An open file that holds the input, read from its start; standard input
// comes from a file, so a large input never blocks the test.
int input_file(std::string_view input) {
  // mkstemp writes the final name over the X characters in place. The name is unlinked at once,
  // and the file lives on until its last descriptor closes.
  std::string name = scratch_root() + "/vesk-robust-input.XXXXXX";
  int fd = ::mkstemp(name.data());
  must(fd >= 0, "mkstemp");
  ::unlink(name.c_str());
  // A short write counts as a failure too. The rewind after it matters because the child's
  // descriptor shares this file offset and would otherwise start at the end.
  must(::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()),
       "write input");
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Reads both pipes into out and err until both are closed, or until done()
// says so; false when the deadline came first.
template <typename Done>
bool drain_until(std::chrono::steady_clock::time_point deadline, int out_fd, int err_fd,
                 std::string& out, std::string& err, Done done) {
  // poll skips entries with a negative descriptor, so -1 marks a pipe as closed, both here and
  // once its end is reached. Watching both pipes together keeps the child from blocking on a full
  // one while the other is being read.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
  while (open_count > 0 && !done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    // The wait is capped at a second, which also keeps the cast to int in range. With 2500 ms
    // left, poll waits at most 1000 ms, then the loop works out the remaining time again.
    int ready = ::poll(fds, 2, static_cast<int>(std::min<long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      must(false, "poll");
    }
    for (int index = 0; index < 2; ++index) {
      // A closed writer may show up as POLLHUP without POLLIN; the read must still happen, since
      // its result of 0 is what retires the pipe.
      if (fds[index].fd < 0 || (fds[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      char buffer[65536];
      ssize_t got = ::read(fds[index].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[index]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[index].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

} // namespace

// Everything that allocates is prepared before the fork, since the child may not allocate. When
// unprivileged_ids() is empty, a request for the unprivileged user runs as the current one.
Process::Process(const RunRequest& request) : time_bound_(request.time_bound) {
  std::vector<std::string> arguments{request.as_unprivileged_user && unprivileged_ids()
                                         ? unprivileged_binary()
                                         : std::string(vesk_binary())};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  std::vector<std::string> environment = request.environment;
  // A sanitizer build reports through these; vesk itself never reads them.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  std::vector<char*> argv = c_strings(arguments);
  std::vector<char*> envp = c_strings(environment);
  std::optional<Ids> ids = request.as_unprivileged_user ? unprivileged_ids() : std::nullopt;

  int in_fd = -1;
  if (request.input_by_pipe) {
    int in_pipe[2];
    must(::pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
    in_fd = in_pipe[0];
    in_fd_ = in_pipe[1];
  } else {
    in_fd = input_file(request.input);
  }
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC closes the original descriptors at exec, while the dup2 copies on 0, 1 and 2 stay
  // open. Without it the child would hold the write end of its own input pipe and never see end of
  // input.
  must(::pipe2(out_pipe, O_CLOEXEC) == 0 && ::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  // With the read end gone before the fork, the child's writes to standard output meet a broken
  // pipe. The -1 makes drain_until count this pipe as closed from the start.
  if (request.output_unread) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  started_ = std::chrono::steady_clock::now();
  pid_ = ::fork();
  must(pid_ >= 0, "fork");
  if (pid_ == 0) {
    exec_child(request, in_fd, out_pipe[1], err_pipe[1], argv.data(), envp.data(),
               ids ? &*ids : nullptr);
  }
  ::close(in_fd);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent has just closed its copies of the write ends; while it held them, draining would
  // never reach end of file.
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

Process::~Process() {
  // finish() sets pid_ to -1 after reaping, so this never signals a process id that the system may
  // have given to another process.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_fd_, out_fd_, err_fd_}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

// Searches all the output gathered so far, so text split across two reads is still found. False
// means that the time ran out or both pipes closed without it.
bool Process::wait_for_output(std::string_view text) {
  auto holds_text = [&] {
    return out_.find(text) != std::string::npos || err_.find(text) != std::string::npos;
  };
  drain_until(started_ + time_bound_, out_fd_, err_fd_, out_, err_, holds_text);
  return holds_text();
}

// Works once per process: closing the pipe gives the child its end of input, and a second call
// throws.
void Process::send_input(std::string_view text) {
  must(in_fd_ >= 0, "send_input without input_by_pipe");
  must(::write(in_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
       "write input");
  ::close(in_fd_);
  in_fd_ = -1;
}

// The deadline counts from the start of the child, so time spent in wait_for_output is already
// used up. A child that reads piped input to its end needs send_input first.
RunResult Process::finish() {
  RunResult result;
  result.out = std::move(out_);
  result.err = std::move(err_);
  if (!drain_until(started_ + time_bound_, out_fd_, err_fd_, result.out, result.err,
                   [] { return false; })) {
    result.hung = true;
    ::kill(pid_, SIGKILL);
  }
  int wait_status = 0;
  // wait4 also returns the resource usage of this one child, whose ru_maxrss Linux gives in KiB.
  struct rusage usage {};
  while (::wait4(pid_, &wait_status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_kib = usage.ru_maxrss;
  pid_ = -1;
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // After a hang the kill came from here, so the wait status says nothing about the child and the
  // fields keep their initial values.
  if (!result.hung) {
    result.exited = WIFEXITED(wait_status);
    result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
    result.signal_number = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  }
  return result;
}

RunResult run(const RunRequest& request) { return Process(request).finish(); }

std::string numbered(std::string_view before, long number, std::string_view after) {
  std::string text(before);
  text += std::to_string(number);
  text += after;
  return text;
}

std::string describe(const RunResult& result) {
  std::string text;
  if (result.hung) {
    text = "hung (killed after its time bound)";
  } else if (result.exited) {
    text = numbered("exit status ", result.status);
  } else {
    text = numbered("killed by signal ", result.signal_number);
  }
  text += ", ";
  text += std::to_string(result.seconds);
  text += " s";
  text += "\n--- stdout (first 2000 bytes):\n" + result.out.substr(0, 2000);
  text += "\n--- stderr (first 2000 bytes):\n" + result.err.substr(0, 2000);
  return text;
}

Scratch::Scratch() {
  std::string pattern = scratch_root() + "/vesk-robust.XXXXXX";
  must(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  // mkdtemp has replaced the X characters by now. The wider mode below lets a child running as
  // another user enter.
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
}

namespace {

// Makes every directory of the tree enterable again, before descending into it.
void restore_permissions(const fs::path& dir) {
  ::chmod(dir.c_str(), 0755);
  // With an error code, a directory that can't be opened gives an empty loop instead of an
  // exception, which matters because a destructor calls this.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    // is_directory follows symbolic links, so without the first test the chmod could reach outside
    // the tree.
    if (!entry.is_symlink(error) && entry.is_directory(error)) {
      restore_permissions(entry.path());
    }
  }
}

} // namespace

Scratch::~Scratch() {
  // Must come before the removal, which can't list a directory that a test has closed to its
  // owner.
  restore_permissions(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::string bytes;
  char chunk[65536];
  // The last, partial read fails but still sets gcount. A file of 70000 bytes gives 65536, then
  // 4464 from a failed read, then 0, which ends the loop.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  // Reaching the end sets only the eof and fail bits; bad means a real read error.
  if (file.bad()) {
    return std::nullopt;
  }
  return bytes;
}

// Drops every 0x1a byte and one carriage return before a newline, and ends each line with a
// newline. "a\x1a\r\nb" becomes "a\nb\n"; empty input stays empty.
std::string line_copy(std::string_view bytes) {
  std::string copy;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    bool ended = end != std::string_view::npos;
    std::string line;
    for (char c : bytes.substr(0, end)) {
      if (c != '\x1a') {
        line.push_back(c);
      }
    }
    // Runs after the filter, so a carriage return followed by 0x1a and a newline goes too. One on
    // a last line without a newline is kept.
    if (ended && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    copy += line;
    copy += '\n';
    bytes.remove_prefix(ended ? end + 1 : bytes.size());
  }
  return copy;
}

bool running_as_root() { return ::geteuid() == 0; }

// Being root is not enough, as a container can refuse the change of user, so a child process tries
// it. The answer is worked out once and kept.
std::optional<Ids> unprivileged_ids() {
  static const std::optional<Ids> ids = []() -> std::optional<Ids> {
    if (!running_as_root() || !passes_as_nobody([] { return true; })) {
      return std::nullopt;
    }
    return Ids{nobody_id, nobody_id};
  }();
  return ids;
}

// Does nothing when no change of user is possible. lchown changes a symbolic link itself, not the
// file it points to.
void hand_over(const fs::path& tree) {
  std::optional<Ids> ids = unprivileged_ids();
  if (!ids) {
    return;
  }
  ::lchown(tree.c_str(), ids->uid, ids->gid);
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    ::lchown(entry.path().c_str(), ids->uid, ids->gid);
  }
}

} // namespace vesk::robustness
