// An edit saved while a run works is never lost. The run asks its -i
// questions after it has backed up and copied the makefile, so a test can
// save an edit while the run waits for an answer, at a moment known for sure.
// The run then finds the makefile changed before it would replace it: it says
// so, ends with status 8, and leaves the edit as it was saved, with no new
// file of its own beside it.
#include "process.h"

#include <gtest/gtest.h>

namespace vesk::robustness {
namespace {

const char* const original = "SRCS =\nOBJS =\n\nall: $(OBJS)\n###\n";
const char* const edited = "SRCS =\nOBJS =\n\nall: $(OBJS)\n\tlink $(OBJS)\n###\n";

// The ways an editor saves a file.
void save_in_place(const fs::path& path) { write_file(path, edited); }

void save_by_rename(const fs::path& path) {
  fs::path saved = path.parent_path() / "Makefile.saving";
  write_file(saved, edited);
  fs::rename(saved, path);
}

TEST(EditDuringRun, IsKeptAndEndsTheRun) {
  struct Case {
    const char* name;
    void (*save)(const fs::path&);
    std::vector<std::string> options;
    bool backs_up; // a run writes the backup before its questions; --check none
  };
  const Case cases[] = {
      {"saved in place", save_in_place, {}, true},
      {"saved by rename", save_by_rename, {}, true},
      {"saved during --check", save_in_place, {"--check"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    fs::path dir = scratch / "project";
    write_file(dir / "Makefile", original);
    write_file(dir / "main.c", "int main;\n");
    fs::create_directories(scratch / "tmp");
    RunRequest request;
    request.dir = dir;
    request.environment = {"PATH=/usr/bin:/bin", "TMP=" + (scratch / "tmp").string()};
    request.arguments = c.options;
    request.arguments.push_back("-i");
    request.input_by_pipe = true;
    request.time_bound = std::chrono::seconds(20);

    Process process(request);
    ASSERT_TRUE(process.wait_for_output("program name ? "));
    c.save(dir / "Makefile");
    process.send_input("prog.exe\n\n");
    RunResult result = process.finish();

    ASSERT_TRUE(result.exited) << describe(result);
    EXPECT_EQ(result.status, 8) << describe(result);
    // Under --check every message goes to standard error.
    const std::string& messages = c.backs_up ? result.out : result.err;
    EXPECT_NE(messages.find("vesk: 'Makefile' changed during the run\n"), std::string::npos)
        << describe(result);
    EXPECT_TRUE(result.err.ends_with("aborted.\n")) << describe(result);
    EXPECT_EQ(read_file(dir / "Makefile"), edited);
    EXPECT_EQ(read_file(dir / "Makefile.bak"),
              c.backs_up ? std::optional<std::string>(original) : std::nullopt);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "Makefile" || name == "Makefile.bak" || name == "main.c")
          << name << " was left behind";
    }
  }
}

} // namespace
} // namespace vesk::robustness
