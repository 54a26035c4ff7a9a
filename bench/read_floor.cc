// The floor of a dependency scan: reads every file of a list once (open,
// read to the end, close) and does nothing with the bytes, on one thread or
// on several that take the files in turn from a shared counter. Whatever
// scans the same files cannot take less time than this on the same number of
// threads. The list holds the files' paths, each ended by a NUL byte (a
// trailing NUL may be left out). On success it prints the number of files
// and of bytes read, "FILES BYTES", so that a caller can check that the whole
// tree was read; a file that cannot be opened or read is named on standard
// error and makes the exit status 1; a usage error gives 2.
//   read_floor [--threads N] LIST
// Built by the benchmark scripts (c++ -std=c++20 -O2 -pthread); Linux and
// other POSIX hosts only.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Big enough for the largest generated header in one read.
constexpr size_t buffer_size = 1 << 20;
// Files a thread takes from the counter at once: few enough to share the
// tail of the list out, many enough that the counter is not contended.
constexpr size_t files_per_take = 16;

struct Totals {
  size_t files = 0;
  size_t bytes = 0;
  std::vector<std::string> failures;
};

// Reads the file to its end into buffer; the bytes read, or -1 with errno set.
long long read_whole(const char* path, char* buffer) {
  int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return -1;
  }
  long long total = 0;
  for (;;) {
    ssize_t count = read(descriptor, buffer, buffer_size);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      int saved = errno;
      close(descriptor);
      errno = saved;
      return -1;
    }
    if (count == 0) {
      break;
    }
    total += count;
  }
  close(descriptor);
  return total;
}

void read_files(const std::vector<const char*>& paths, std::atomic<size_t>& next, Totals& totals) {
  std::vector<char> buffer(buffer_size);
  for (;;) {
    size_t first = next.fetch_add(files_per_take, std::memory_order_relaxed);
    if (first >= paths.size()) {
      return;
    }
    size_t last = std::min(paths.size(), first + files_per_take);
    for (size_t index = first; index < last; ++index) {
      long long bytes = read_whole(paths[index], buffer.data());
      if (bytes < 0) {
        totals.failures.push_back(std::string(paths[index]) + ": " + std::strerror(errno));
        continue;
      }
      ++totals.files;
      totals.bytes += static_cast<size_t>(bytes);
    }
  }
}

bool read_list(const char* path, std::string& list) {
  int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  char chunk[1 << 16];
  for (;;) {
    ssize_t count = read(descriptor, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      int saved = errno;
      close(descriptor);
      errno = saved;
      return count == 0;
    }
    list.append(chunk, static_cast<size_t>(count));
  }
}

int usage() {
  std::fputs("usage: read_floor [--threads N] LIST\n", stderr);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  int threads = 1;
  const char* list_path = nullptr;
  for (int index = 1; index < argc; ++index) {
    std::string_view argument = argv[index];
    std::string_view count;
    if (argument == "--threads" && index + 1 < argc) {
      count = argv[++index];
    } else if (argument.starts_with("--threads=")) {
      count = argument.substr(std::strlen("--threads="));
    } else if (!argument.starts_with("-") && list_path == nullptr) {
      list_path = argv[index];
      continue;
    } else {
      return usage();
    }
    auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), threads);
    if (error != std::errc() || end != count.data() + count.size() || threads < 1) {
      return usage();
    }
  }
  if (list_path == nullptr) {
    return usage();
  }

  std::string list;
  if (!read_list(list_path, list)) {
    std::fprintf(stderr, "read_floor: %s: %s\n", list_path, std::strerror(errno));
    return 1;
  }
  if (!list.empty() && list.back() != '\0') {
    list.push_back('\0');
  }
  std::vector<const char*> paths;
  for (size_t start = 0; start < list.size(); start = list.find('\0', start) + 1) {
    paths.push_back(list.data() + start);
  }

  std::atomic<size_t> next{0};
  std::vector<Totals> totals(static_cast<size_t>(threads));
  std::vector<std::thread> workers;
  for (size_t worker = 1; worker < totals.size(); ++worker) {
    workers.emplace_back(read_files, std::cref(paths), std::ref(next), std::ref(totals[worker]));
  }
  read_files(paths, next, totals[0]);
  for (std::thread& worker : workers) {
    worker.join();
  }

  Totals sum;
  for (const Totals& part : totals) {
    sum.files += part.files;
    sum.bytes += part.bytes;
    for (const std::string& failure : part.failures) {
      std::fprintf(stderr, "read_floor: %s\n", failure.c_str());
    }
    sum.failures.insert(sum.failures.end(), part.failures.begin(), part.failures.end());
  }
  std::printf("%zu %zu\n", sum.files, sum.bytes);
  return sum.failures.empty() ? 0 : 1;
}
