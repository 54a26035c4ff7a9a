// A file's bytes in storage of their own, grown by copying what was read, as
// a file that grew while it was read still is read to its end.
#include "host/file_bytes.h"

#include <cstring>
#include <utility>

namespace vesk {

FileBytes::FileBytes(std::string_view bytes) {
  reserve(bytes.size());
  if (!bytes.empty()) {
    std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  size_ = bytes.size();
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  data_ = std::move(other.data_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

void FileBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) {
    return;
  }
  // new char[] leaves the bytes as they are, uncleared.
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) {
    std::memcpy(grown.get(), data_.get(), size_);
  }
  data_ = std::move(grown);
  capacity_ = capacity;
}

void FileBytes::remove_prefix(std::size_t count) {
  if (count > size_) {
    count = size_;
  }
  if (count == 0) {
    return;
  }
  std::memmove(data_.get(), data_.get() + count, size_ - count);
  size_ -= count;
}

} // namespace vesk
