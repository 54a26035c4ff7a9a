// The bytes of a file read whole. A read fills the storage itself, which is
// never cleared first: clearing a file's buffer before reading into it cost
// as much as the read's own copy. Once read, the bytes are only looked at.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace vesk {

class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(std::string_view bytes);
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }

  // Room for at least capacity bytes in all, the bytes kept staying as they are.
  void reserve(std::size_t capacity);
  std::size_t capacity() const { return capacity_; }
  // Where a read puts the bytes after the kept ones, capacity() - size() of
  // them at most; add_filled then keeps the count it put there.
  char* unfilled() { return data_.get() + size_; }
  void add_filled(std::size_t count) { size_ += count; }
  // Drops the first count bytes (a byte-order mark), at most size() of them.
  void remove_prefix(std::size_t count);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

} // namespace vesk
