// A host that passes every verb on to another host, except that once its
// standard output is sent to standard error, what the run writes there goes
// to standard error instead. --check sends it so, so that standard output
// holds only the diff, which it writes to the other host itself.
#pragma once

#include "host/host.h"

namespace vesk {

class RedirectingHost : public Host {
 public:
  explicit RedirectingHost(Host& host) : host_(host) {}

  // From now on, write_out writes to standard error.
  void send_out_to_err() { out_to_err_ = true; }
  // The host passed on to, whose write_out is standard output still.
  Host& underlying() { return host_; }

  std::unique_ptr<HostFile> open_read(std::string_view dos_name) override {
    return host_.open_read(dos_name);
  }
  std::unique_ptr<HostFile> open_write(std::string_view dos_name) override {
    return host_.open_write(dos_name);
  }
  std::unique_ptr<HostFile> open_replace(std::string_view dos_name) override {
    return host_.open_replace(dos_name);
  }
  std::unique_ptr<HostFile> create_unique(std::string_view dos_dir, std::string_view prefix,
                                          std::string_view suffix, std::string& created_name,
                                          CreatedFile kind) override {
    return host_.create_unique(dos_dir, prefix, suffix, created_name, kind);
  }
  std::optional<FileContent> read_file(std::string_view dos_name) override {
    return host_.read_file(dos_name);
  }
  bool is_ordinary_file(std::string_view dos_name) override {
    return host_.is_ordinary_file(dos_name);
  }
  bool is_ordinary_file_or_hidden(std::string_view dos_name) override {
    return host_.is_ordinary_file_or_hidden(dos_name);
  }
  std::optional<std::vector<DirEntry>> list_directory(std::string_view dos_dir) override {
    return host_.list_directory(dos_dir);
  }
  std::optional<FileId> file_id(std::string_view dos_name) override {
    return host_.file_id(dos_name);
  }
  std::optional<FileStamp> file_stamp(std::string_view dos_name) override {
    return host_.file_stamp(dos_name);
  }
  std::optional<FileId> directory_id(std::string_view dos_dir) override {
    return host_.directory_id(dos_dir);
  }
  std::optional<std::string> replaceable_name(std::string_view dos_name) override {
    return host_.replaceable_name(dos_name);
  }
  bool remove_file(std::string_view dos_name) override { return host_.remove_file(dos_name); }

  std::optional<std::string> get_env(std::string_view name) override { return host_.get_env(name); }
  std::string temp_directory() override { return host_.temp_directory(); }
  LineEnd line_end() const override { return host_.line_end(); }
  int processor_count() override { return host_.processor_count(); }

  void write_out(std::string_view text) override {
    if (out_to_err_) {
      host_.write_err(text);
    } else {
      host_.write_out(text);
    }
  }
  void write_err(std::string_view text) override { host_.write_err(text); }
  std::optional<std::string> read_console_line() override { return host_.read_console_line(); }
  void install_interrupt_handler() override { host_.install_interrupt_handler(); }
  bool reads_concurrently() const override { return host_.reads_concurrently(); }

 private:
  Host& host_;
  bool out_to_err_ = false;
};

} // namespace vesk
