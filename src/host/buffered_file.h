// The open file both real hosts hand out, for the host layer alone: writes are
// gathered in a buffer and go to the system in whole buffers, bytes as they
// are; reads go straight to it, after what is buffered has been written out.
// Beneath it each host puts a RawFile, its own system calls on one open file.
#pragma once

#include "host/host.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// The platform's calls on one open file, each done whole: a short write or an
// interrupted call is resumed inside.
class RawFile {
 public:
  // Closes a file that is still open without checking; one that stood in for
  // another file (a replacement) is removed instead of taking its place.
  virtual ~RawFile() = default;
  // Bytes read into buffer; 0 at the end of the file, -1 on an error.
  virtual long read(char* buffer, std::size_t size) = 0;
  // True when every byte was written.
  virtual bool write(std::string_view bytes) = 0;
  virtual bool seek_to_start() = 0;
  // The checked close, called at most once and only after every write
  // succeeded; a replacement takes the place of its target here.
  virtual bool close() = 0;
  virtual bool replaces_when_closed() const { return false; }
};

constexpr std::size_t file_buffer_size = 64 * 1024;

// Once a write has failed, every later write, rewind and close fails too, so a
// lost byte cannot be hidden by a later success; the close then does not call
// the raw close, so a replacement whose bytes did not all reach it is removed.
class BufferedFile : public HostFile {
 public:
  explicit BufferedFile(std::unique_ptr<RawFile> raw);
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile() override;

  long read(char* buffer, std::size_t size) override;
  bool write(std::string_view bytes) override;
  bool rewind() override;
  // A second close fails: the file is gone.
  bool close() override;
  bool replaces_when_closed() const override { return raw_ && raw_->replaces_when_closed(); }

 private:
  bool append(std::string_view bytes);
  bool flush();

  std::unique_ptr<RawFile> raw_; // null once closed
  bool failed_ = false;
  std::string buffer_;
};

} // namespace vesk
