// The buffer between the program and a RawFile: writes gather and go out in
// whole buffers, bytes as they are, a read or a rewind writes out what is
// buffered first, and once a write fails every later write and the close fail
// too, so a short file never takes a good one's place.
#include "host/buffered_file.h"

#include <algorithm>
#include <utility>

namespace vesk {

BufferedFile::BufferedFile(std::unique_ptr<RawFile> raw) : raw_(std::move(raw)) {}

// What is still buffered goes out; the raw file then closes without checking.
BufferedFile::~BufferedFile() {
  if (raw_) {
    flush();
  }
}

long BufferedFile::read(char* buffer, std::size_t size) {
  if (!raw_ || !flush()) {
    return -1;
  }
  return raw_->read(buffer, size);
}

bool BufferedFile::write(std::string_view bytes) {
  if (!raw_ || failed_) {
    return false;
  }
  return append(bytes);
}

bool BufferedFile::rewind() {
  if (!raw_ || !flush()) {
    return false;
  }
  return raw_->seek_to_start();
}

bool BufferedFile::close() {
  if (!raw_) {
    return false;
  }
  bool closed = flush() && raw_->close();
  raw_.reset();
  return closed;
}

// The buffer is filled to its size before it goes out, and of a large piece
// what makes whole buffers goes out at once, so that every write but the
// last of a run of writes is a whole number of buffers long: the system then
// never has a page that one write began to finish with the next.
bool BufferedFile::append(std::string_view bytes) {
  if (buffer_.capacity() < file_buffer_size) {
    buffer_.reserve(file_buffer_size);
  }
  if (!buffer_.empty()) {
    std::size_t taken = std::min(bytes.size(), file_buffer_size - buffer_.size());
    buffer_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (buffer_.size() < file_buffer_size) {
      return true;
    }
    if (!flush()) {
      return false;
    }
  }
  std::size_t whole = bytes.size() - bytes.size() % file_buffer_size;
  if (whole > 0) {
    failed_ = !raw_->write(bytes.substr(0, whole));
    if (failed_) {
      return false;
    }
    bytes.remove_prefix(whole);
  }
  buffer_.append(bytes);
  return true;
}

bool BufferedFile::flush() {
  if (failed_) {
    return false;
  }
  if (!buffer_.empty()) {
    failed_ = !raw_->write(buffer_);
    buffer_.clear();
  }
  return !failed_;
}

} // namespace vesk
