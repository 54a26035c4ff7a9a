// The buffer between the program and a RawFile: writes gather and go out in
// large pieces, bytes as they are, a read or a rewind writes out what is
// buffered first, and once a write fails every later write and the close fail
// too, so a short file never takes a good one's place.
#include "host/buffered_file.h"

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

// A piece as large as the buffer goes to the system at once, not through it.
bool BufferedFile::append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > file_buffer_size && !flush()) {
    return false;
  }
  if (bytes.size() >= file_buffer_size) {
    failed_ = !raw_->write(bytes);
    return !failed_;
  }
  if (buffer_.capacity() < file_buffer_size) {
    buffer_.reserve(file_buffer_size);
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
