// The host as a thread of a parallel scan sees it. Each thread has its own
// ThreadHost over the run's host: the verbs are passed on, one call at a time
// over every ThreadHost of the same lock unless the run's host reads
// concurrently, and what the thread writes to the console is kept, in order,
// for the run's own thread to write where one thread would have written it.
// Threads that scan start with the signals that end the run blocked, so that
// the handler runs on the run's own thread; so does later work, which the run
// hands off its own thread and waits for before it ends.
#pragma once

#include "host/host.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace vesk {

// Text written to standard output or standard error.
struct ConsoleWrite {
  bool to_err = false;
  std::string text;
};

// Writes what a thread kept, in the order it was written.
void write_kept(Host& host, const std::vector<ConsoleWrite>& writes);

class ThreadHost : public Host {
 public:
  // The lock is shared by every ThreadHost over the host.
  ThreadHost(Host& host, std::mutex& lock)
      : host_(host), lock_(host.reads_concurrently() ? nullptr : &lock) {}

  // From now on the console writes go into writes; with null, to the host.
  void keep_writes_in(std::vector<ConsoleWrite>* writes) { writes_ = writes; }

  std::unique_ptr<HostFile> open_read(std::string_view dos_name) override {
    return in_turn([&] { return host_.open_read(dos_name); });
  }
  std::unique_ptr<HostFile> open_write(std::string_view dos_name) override {
    return in_turn([&] { return host_.open_write(dos_name); });
  }
  std::unique_ptr<HostFile> open_replace(std::string_view dos_name) override {
    return in_turn([&] { return host_.open_replace(dos_name); });
  }
  std::unique_ptr<HostFile> create_unique(std::string_view dos_dir, std::string_view prefix,
                                          std::string_view suffix, std::string& created_name,
                                          CreatedFile kind) override {
    return in_turn(
        [&] { return host_.create_unique(dos_dir, prefix, suffix, created_name, kind); });
  }
  std::optional<FileContent> read_file(std::string_view dos_name) override {
    return in_turn([&] { return host_.read_file(dos_name); });
  }
  bool is_ordinary_file(std::string_view dos_name) override {
    return in_turn([&] { return host_.is_ordinary_file(dos_name); });
  }
  bool is_ordinary_file_or_hidden(std::string_view dos_name) override {
    return in_turn([&] { return host_.is_ordinary_file_or_hidden(dos_name); });
  }
  std::optional<std::vector<DirEntry>> list_directory(std::string_view dos_dir) override {
    return in_turn([&] { return host_.list_directory(dos_dir); });
  }
  std::optional<FileId> file_id(std::string_view dos_name) override {
    return in_turn([&] { return host_.file_id(dos_name); });
  }
  std::optional<FileStamp> file_stamp(std::string_view dos_name) override {
    return in_turn([&] { return host_.file_stamp(dos_name); });
  }
  std::optional<FileId> directory_id(std::string_view dos_dir) override {
    return in_turn([&] { return host_.directory_id(dos_dir); });
  }
  std::optional<std::string> replaceable_name(std::string_view dos_name) override {
    return in_turn([&] { return host_.replaceable_name(dos_name); });
  }
  bool remove_file(std::string_view dos_name) override {
    return in_turn([&] { return host_.remove_file(dos_name); });
  }
  std::optional<std::string> get_env(std::string_view name) override {
    return in_turn([&] { return host_.get_env(name); });
  }
  std::string temp_directory() override {
    return in_turn([&] { return host_.temp_directory(); });
  }
  LineEnd line_end() const override { return host_.line_end(); }

  void write_out(std::string_view text) override { write(false, text); }
  void write_err(std::string_view text) override { write(true, text); }
  std::optional<std::string> read_console_line() override {
    return in_turn([&] { return host_.read_console_line(); });
  }
  void install_interrupt_handler() override {
    in_turn([&] { host_.install_interrupt_handler(); });
  }
  int processor_count() override {
    return in_turn([&] { return host_.processor_count(); });
  }
  bool reads_concurrently() const override { return true; }

 private:
  // The call, with the lock held when there is one.
  template <typename Call> std::invoke_result_t<Call> in_turn(Call call) {
    std::unique_lock<std::mutex> turn;
    if (lock_ != nullptr) {
      turn = std::unique_lock<std::mutex>(*lock_);
    }
    return call();
  }

  void write(bool to_err, std::string_view text);

  Host& host_;
  std::mutex* lock_;
  std::vector<ConsoleWrite>* writes_ = nullptr;
};

// Starts a thread that runs work with the signals that end the run blocked.
std::thread start_scan_thread(std::function<void()> work);
// Readies the allocator for a scan on threads of its own, each with tables
// that grow: called before the first is started.
void prepare_memory_for_threads();

// Work the run need not wait for, such as freeing what a finished step holds,
// each on a thread of its own (at once when none can be started), done by
// the time this goes.
class LaterWork {
 public:
  LaterWork() = default;
  LaterWork(const LaterWork&) = delete;
  LaterWork& operator=(const LaterWork&) = delete;
  ~LaterWork();
  void add(std::function<void()> work);

 private:
  std::vector<std::thread> threads_;
};

} // namespace vesk
