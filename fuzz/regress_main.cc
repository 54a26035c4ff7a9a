// Feeds files to a fuzz target's LLVMFuzzerTestOneInput without libFuzzer, so
// the checked-in corpus (seeds and every input that once failed) runs in the
// ordinary test suite: fuzz_regress_NAME FILE_OR_DIRECTORY...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Expands each argument into input files, reads each one whole and hands its bytes to the linked
// target in this same process, so a crash there ends the run. The target's return value is
// ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputs_under(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> inputs;
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (entry.is_regular_file()) {
        inputs.push_back(entry.path());
      }
    }
    // Directory iteration order is unspecified; sorting keeps runs repeatable.
    std::sort(inputs.begin(), inputs.end());
  } else {
    // A missing path also lands here, so main fails to open it and returns 2 instead of skipping
    // it.
    inputs.push_back(path);
  }
  return inputs;
}

} // namespace

int main(int argc, char** argv) {
  int count = 0;
  for (int index = 1; index < argc; ++index) {
    for (const std::filesystem::path& input : inputs_under(argv[index])) {
      std::ifstream file(input, std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "cannot read %s\n", input.c_str());
        return 2;
      }
      std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      // Printed before the call, so after a crash the last name on standard error is the input
      // that caused it.
      std::fprintf(stderr, "%s\n", input.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++count;
    }
  }
  // No arguments, or only directories without files, must not count as a pass.
  if (count == 0) {
    std::fprintf(stderr, "no inputs\n");
    return 2;
  }
  std::printf("%d inputs\n", count);
  return 0;
}
