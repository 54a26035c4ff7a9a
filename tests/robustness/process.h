// Running the real vesk binary from the robustness tests: in a directory, with
// exactly the environment given, standard input from a string, and a bound on
// the time it may take, after which it is killed and reported as hung. Trees
// are made in a scratch directory that is removed afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vesk::robustness {

namespace fs = std::filesystem;

// The binary under test (set by CMake).
const char* vesk_binary();

struct RunResult {
  bool hung = false;     // killed after the time bound
  bool exited = false;   // ended by exit, not by a signal
  int status = -1;       // exit status when exited
  int signal_number = 0; // the ending signal otherwise
  std::string out;
  std::string err;
  double seconds = 0;
  long peak_kib = 0; // the most memory resident at once, in KiB
};

struct RunRequest {
  fs::path dir;
  std::vector<std::string> arguments;   // after the program name
  std::vector<std::string> environment; // NAME=VALUE, the whole environment
  std::string input;                    // standard input
  bool input_by_pipe = false;           // input comes later, from Process::send_input
  bool output_unread = false;           // standard output is a pipe whose reader has gone
  std::chrono::milliseconds time_bound{60000};
  bool as_unprivileged_user = false;   // see unprivileged_ids()
  std::size_t address_space_limit = 0; // bytes the run may map, 0 for no limit
};

// A started run; finish() waits for it (within the bound) and collects it.
class Process {
 public:
  explicit Process(const RunRequest& request);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();
  pid_t pid() const { return pid_; }
  // Reads standard output and standard error until one of them holds the
  // text; false when the run ended or the bound passed first. What was read
  // goes to the result of finish().
  bool wait_for_output(std::string_view text);
  // Writes to standard input and closes it (input_by_pipe only).
  void send_input(std::string_view text);
  RunResult finish();

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::milliseconds time_bound_;
};

RunResult run(const RunRequest& request);

// before, the number, after: built with appends, since GCC 12 warns falsely
// about a literal + std::string in a release build.
std::string numbered(std::string_view before, long number, std::string_view after = "");

// A short description for failure messages.
std::string describe(const RunResult& result);

// A scratch directory, removed (permissions restored first) when it goes.
class Scratch {
 public:
  Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch();
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Writes the file, making the directories above it.
void write_file(const fs::path& path, std::string_view bytes);
// The whole file; nothing when it cannot be read.
std::optional<std::string> read_file(const fs::path& path);

// The backup vesk makes of a file: line by line, a '\r' before '\n' and every
// Ctrl-Z dropped, a last line without '\n' given one.
std::string line_copy(std::string_view bytes);

// When the tests run as root, permission bits stop nothing; runs that need
// them run as this user and group instead (nobody), and their trees are given
// to it. Nothing when the tests do not run as root, or the ids cannot be used.
struct Ids {
  uid_t uid;
  gid_t gid;
};
bool running_as_root();
std::optional<Ids> unprivileged_ids();
// Gives the tree to the unprivileged user, when there is one in use.
void hand_over(const fs::path& tree);

// A bound far above what any run of a Project needs (a few seconds at most on a
// sanitizer build); only a hang, or work that grows out of all proportion,
// reaches it. A sanitizer build on a loaded machine runs several times
// slower, so its bound is wider.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::seconds run_time_bound{150};
#else
constexpr std::chrono::seconds run_time_bound{30};
#endif

// A project directory in a scratch directory, with its own TMP beside it.
struct Project {
  Scratch scratch;
  fs::path dir = scratch / "project";
  fs::path tmp = scratch / "tmp";
  Project() {
    fs::create_directories(dir);
    fs::create_directories(tmp);
  }
  void add(std::string_view name, std::string_view bytes) const { write_file(dir / name, bytes); }
  std::string file(std::string_view name) const {
    return read_file(dir / name).value_or("<missing>");
  }
  // A run in the project with PATH and TMP alone set.
  RunRequest request(std::vector<std::string> arguments = {}) const {
    RunRequest request;
    request.dir = dir;
    request.arguments = std::move(arguments);
    request.environment = {"PATH=/usr/bin:/bin", "TMP=" + tmp.string()};
    request.time_bound = run_time_bound;
    return request;
  }
  // Each of more_environment replaces the variable of its name.
  RunResult run(std::vector<std::string> arguments = {},
                std::vector<std::string> more_environment = {}) const {
    RunRequest request = this->request(std::move(arguments));
    for (std::string& variable : more_environment) {
      std::string name = variable.substr(0, variable.find('=') + 1);
      std::erase_if(request.environment, [&](const std::string& e) { return e.starts_with(name); });
      request.environment.push_back(std::move(variable));
    }
    return robustness::run(request);
  }
};

} // namespace vesk::robustness
