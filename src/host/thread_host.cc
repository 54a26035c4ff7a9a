// The console writes a scan thread keeps, and later work. Each real host
// starts scan threads in its own way.
#include "host/thread_host.h"

#include <system_error>

namespace vesk {

namespace {

void write_to(Host& host, bool to_err, std::string_view text) {
  if (to_err) {
    host.write_err(text);
  } else {
    host.write_out(text);
  }
}

} // namespace

void write_kept(Host& host, const std::vector<ConsoleWrite>& writes) {
  for (const ConsoleWrite& write : writes) {
    write_to(host, write.to_err, write.text);
  }
}

void ThreadHost::write(bool to_err, std::string_view text) {
  if (writes_ == nullptr) {
    in_turn([&] { write_to(host_, to_err, text); });
    return;
  }
  if (writes_->empty() || writes_->back().to_err != to_err) {
    writes_->push_back(ConsoleWrite{to_err, std::string()});
  }
  writes_->back().text.append(text);
}

void LaterWork::add(std::function<void()> work) {
  // Room first: a started thread must never be dropped unjoined.
  threads_.reserve(threads_.size() + 1);
  try {
    threads_.push_back(start_scan_thread(work));
  } catch (const std::system_error&) {
    work();
  }
}

LaterWork::~LaterWork() {
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

} // namespace vesk
