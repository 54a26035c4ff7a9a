// The console writes a scan thread keeps. Each real host starts scan threads
// in its own way.
#include "host/thread_host.h"

namespace vesk {

void write_kept(Host& host, const std::vector<ConsoleWrite>& writes) {
  for (const ConsoleWrite& write : writes) {
    if (write.to_err) {
      host.write_err(write.text);
    } else {
      host.write_out(write.text);
    }
  }
}

void ThreadHost::write(bool to_err, std::string_view text) {
  if (writes_ == nullptr) {
    Turn turn(lock_);
    if (to_err) {
      host_.write_err(text);
    } else {
      host_.write_out(text);
    }
    return;
  }
  if (writes_->empty() || writes_->back().to_err != to_err) {
    writes_->push_back(ConsoleWrite{to_err, std::string()});
  }
  writes_->back().text.append(text);
}

} // namespace vesk
