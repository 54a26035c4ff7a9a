// Fault injection through the host: over a typical run, the Nth open, read,
// write or close fails, for every N up to one past the number a clean run
// asks for. After each, the run has either completed exactly as the clean run
// did (every file and the transcript the same), or ended with status 8 and a
// message, with the makefile or its ".bak" holding the previous makefile byte
// for byte and the response file or its ".bak" the previous response file.
// Each ".bak" is the one before the run (or still missing) or a complete copy,
// never part of one. A run that creates its makefile from a template never
// harms the template, and a --check run leaves the makefile and the response
// file as they were, and nothing of its own in TMP.
#include "host/abort.h"
#include "host/memory_host.h"
#include "run/run.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Operation = MemoryHost::Operation;

// LF only and no Ctrl-Z, so the line-by-line backup equals the bytes. The
// long comment makes every pass read the makefile in more than one piece.
std::string original_makefile() {
  return "DEST = .\n"
         "CFLAGS = -O -Iinc\n"
         "# " +
         std::string(70000, 'c') +
         "\n"
         "EXTHDRS = /sys/old.h\n"
         "HDRS = defs.h \\\n"
         "\told.h\n"
         "SRCS = main.c\n"
         "OBJS = main.obj\n"
         "PROGRAM = prog.exe\n"
         "EXTOBJS = start.obj \\\n"
         "\tend.obj\n"
         "LIBS = x.lib\n"
         "\n"
         "$(PROGRAM): $(OBJS)\n"
         "\tlink @prog.rsp\n"
         "###\n"
         "main.obj: defs.h old.h\n";
}

const char* const original_respfile = "old.obj+\nold2.obj\nold.exe\n\n";
const char* const template_text = "CFLAGS = -Iinc\nSRCS =\nOBJS =\nHDRS =\n\nall: $(OBJS)\n";

void add_sources(MemoryHost& host) {
  host.add_file("main.c", "#include \"defs.h\"\n#include <stdio.h>\n");
  host.add_file("util.c", "#include \"defs.h\"\n#include \"util.h\"\n#include <types.h>\n");
  host.add_file("defs.h", "#ifndef DEFS\n#define DEFS\n#include \"types.h\"\n#endif\n");
  host.add_file("inc/types.h", "typedef int t;\n");
  host.add_file("util.h", "#include \"defs.h\"\n");
  host.add_file("start.asm", "INCLUDE macros.inc\n");
  host.add_file("macros.inc", "; none\n");
  host.add_file("/sys/stdio.h", "");
  host.set_env("INCLUDE", "/sys");
}

// A file whose previous content must survive in it or in its backup (none
// when it has no backup).
struct Kept {
  std::string path;
  std::string backup;
  std::string bytes;
};

struct Scenario {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files; // besides the sources
  std::vector<std::string> arguments;
  std::vector<Kept> kept;
  // Opens whose failure the run answers with another file, as documented: a
  // template that cannot be opened gives the default makefile.
  std::vector<std::string> fallback_opens;
  // Under --check nothing of the run's own is left in TMP, however it ends.
  bool leaves_tmp_empty = false;
};

Scenario rewrite_scenario() {
  return {"rewrite",
          {{"Makefile", original_makefile()}, {"prog.rsp", original_respfile}},
          {"vesk", "-L", "prog.rsp"},
          {{"Makefile", "Makefile.bak", original_makefile()},
           {"prog.rsp", "prog.bak", original_respfile}},
          {}};
}

// The same run over the backups of an earlier run, which a failed backup must
// leave as they were.
Scenario rewrite_over_backups_scenario() {
  Scenario scenario = rewrite_scenario();
  scenario.name = "rewrite over backups";
  scenario.files.emplace_back("Makefile.bak", "# the makefile before the previous run\n");
  scenario.files.emplace_back("prog.bak", "prev.obj\nprev.exe\n\n");
  return scenario;
}

Scenario template_scenario() {
  return {"template",
          {{"/tpl/Makefile.pp", template_text}},
          {"vesk", "-S30", "-L"},
          {{"/tpl/Makefile.pp", "", template_text}},
          {"open_read /tpl\\Makefile.pp"}};
}

// Under --check no file of the project may change, whatever fails.
Scenario check_scenario() {
  return {"check",
          {{"Makefile", original_makefile()}, {"prog.rsp", original_respfile}},
          {"vesk", "--check", "-L", "prog.rsp"},
          {{"Makefile", "", original_makefile()}, {"prog.rsp", "", original_respfile}},
          {},
          true};
}

void add_project(MemoryHost& host, const Scenario& scenario) {
  add_sources(host);
  host.set_env("LIB", "/tpl");
  for (const auto& [path, bytes] : scenario.files) {
    host.add_file(path, bytes);
  }
}

struct Outcome {
  bool completed = false;
  int status = 0;
  std::string out;
  // Standard output; standard error under --check, which keeps standard
  // output for the diff.
  std::string messages;
  std::map<std::string, std::string> files;
};

// A MemoryHost that names each operation it counts by the verb and file that
// asked for it, so that a fault can say which file the Nth operation was on.
class LabellingHost : public MemoryHost {
 public:
  const std::vector<std::string>& labels(Operation op) const {
    return labels_[static_cast<std::size_t>(op)];
  }

  std::unique_ptr<HostFile> open_read(std::string_view name) override {
    return labelled_file("open_read", name, [&] { return MemoryHost::open_read(name); });
  }
  std::unique_ptr<HostFile> open_write(std::string_view name) override {
    return labelled_file("open_write", name, [&] { return MemoryHost::open_write(name); });
  }
  std::unique_ptr<HostFile> open_replace(std::string_view name) override {
    return labelled_file("open_replace", name, [&] { return MemoryHost::open_replace(name); });
  }
  std::unique_ptr<HostFile> create_unique(std::string_view dir, std::string_view prefix,
                                          std::string_view suffix, std::string& created,
                                          CreatedFile kind) override {
    return labelled_file("create_unique", "(work file)", [&] {
      return MemoryHost::create_unique(dir, prefix, suffix, created, kind);
    });
  }
  std::optional<FileContent> read_file(std::string_view name) override {
    Counts before = counts();
    std::optional<FileContent> content = MemoryHost::read_file(name);
    note_since(before, "read_file " + std::string(name));
    return content;
  }

 private:
  using Counts = std::array<int, 4>;
  static constexpr Operation all_operations[] = {Operation::kOpen, Operation::kRead,
                                                 Operation::kWrite, Operation::kClose};

  class File : public HostFile {
   public:
    File(LabellingHost& host, std::unique_ptr<HostFile> file, std::string name)
        : host_(host), file_(std::move(file)), name_(std::move(name)) {}
    long read(char* buffer, std::size_t size) override {
      Counts before = host_.counts();
      long got = file_->read(buffer, size);
      host_.note_since(before, "read " + name_);
      return got;
    }
    bool write(std::string_view bytes) override {
      Counts before = host_.counts();
      bool written = file_->write(bytes);
      host_.note_since(before, "write " + name_);
      return written;
    }
    bool rewind() override { return file_->rewind(); }
    bool close() override {
      Counts before = host_.counts();
      bool closed = file_->close();
      host_.note_since(before, "close " + name_);
      return closed;
    }

   private:
    LabellingHost& host_;
    std::unique_ptr<HostFile> file_;
    std::string name_;
  };

  Counts counts() const {
    Counts now{};
    for (Operation op : all_operations) {
      now[static_cast<std::size_t>(op)] = operation_count(op);
    }
    return now;
  }
  void note_since(const Counts& before, const std::string& label) {
    for (Operation op : all_operations) {
      std::size_t kind = static_cast<std::size_t>(op);
      for (int count = before[kind]; count < operation_count(op); ++count) {
        labels_[kind].push_back(label);
      }
    }
  }
  template <typename Open>
  std::unique_ptr<HostFile> labelled_file(std::string_view verb, std::string_view name, Open open) {
    Counts before = counts();
    std::unique_ptr<HostFile> file = open();
    note_since(before, std::string(verb) + " " + std::string(name));
    if (!file) {
      return nullptr;
    }
    return std::make_unique<File>(*this, std::move(file), std::string(name));
  }

  std::array<std::vector<std::string>, 4> labels_;
};

Outcome run_failing(const Scenario& scenario, Operation op, int nth) {
  MemoryHost host;
  add_project(host, scenario);
  if (nth > 0) {
    host.fail_at(op, nth);
  }
  Outcome outcome;
  try {
    run_vesk(host, scenario.arguments);
    outcome.completed = true;
  } catch (const RunAborted& ended) {
    outcome.status = ended.status;
  }
  outcome.out = host.out();
  bool check = std::ranges::find(scenario.arguments, "--check") != scenario.arguments.end();
  outcome.messages = check ? host.err() : host.out();
  for (const std::string& path : host.file_paths()) {
    outcome.files[path] = *host.file(path);
  }
  return outcome;
}

// The operations of a clean run, each named by its verb and file; as many as
// the run asks for.
std::vector<std::string> clean_labels(const Scenario& scenario, Operation op) {
  LabellingHost host;
  add_project(host, scenario);
  run_vesk(host, scenario.arguments);
  std::vector<std::string> labels = host.labels(op);
  while (static_cast<int>(labels.size()) < host.operation_count(op)) {
    labels.push_back("an operation of a verb not named here");
  }
  return labels;
}

bool holds(const Outcome& outcome, const std::string& path, const std::string& bytes) {
  auto found = outcome.files.find(path);
  return found != outcome.files.end() && found->second == bytes;
}

// True when the backup is as it was before the run: its bytes then, or still
// missing.
bool backup_unchanged(const Scenario& scenario, const Outcome& outcome, const Kept& kept) {
  for (const auto& [path, bytes] : scenario.files) {
    if (path == kept.backup) {
      return holds(outcome, path, bytes);
    }
  }
  return outcome.files.find(kept.backup) == outcome.files.end();
}

// How a run may answer a failed operation without ending, as documented: a
// source or header that cannot be opened is passed over in silence (only the
// dependencies reached through it are missing); a template that cannot be
// opened gives way to the default makefile, which no message announces.
// Every other failure must show.
enum class PassOver { kNo, kSilently, kByFallback };

PassOver may_pass_over(const Scenario& scenario, Operation op, const std::string& label) {
  if (op != Operation::kOpen) {
    return PassOver::kNo;
  }
  for (const std::string& fallback : scenario.fallback_opens) {
    if (label == fallback) {
      return PassOver::kByFallback;
    }
  }
  if (!label.starts_with("read_file ")) {
    return PassOver::kNo;
  }
  for (const Kept& kept : scenario.kept) {
    if (label == "read_file " + kept.path) {
      return PassOver::kNo;
    }
  }
  return PassOver::kSilently;
}

// True when a run that passed a file over must still leave this file as a
// clean run does: the backups, and the kept files that have none.
bool must_match_clean(const Scenario& scenario, const std::string& path) {
  for (const Kept& kept : scenario.kept) {
    if (path == (kept.backup.empty() ? kept.path : kept.backup)) {
      return true;
    }
  }
  return false;
}

// What is wrong with the outcome; empty when it is one the run may have.
std::string fault(const Scenario& scenario, const Outcome& outcome, const Outcome& clean,
                  PassOver pass_over) {
  if (scenario.leaves_tmp_empty) {
    auto in_tmp = outcome.files.lower_bound("/tmp/");
    if (in_tmp != outcome.files.end() && in_tmp->first.starts_with("/tmp/")) {
      return "left " + in_tmp->first + " behind";
    }
  }
  if (outcome.completed) {
    for (const auto& [path, bytes] : clean.files) {
      bool may_differ = pass_over != PassOver::kNo && !must_match_clean(scenario, path);
      if (!may_differ && !holds(outcome, path, bytes)) {
        return "completed, but " + path + " differs from a clean run";
      }
    }
    if (outcome.files.size() != clean.files.size()) {
      return "completed, but left other files than a clean run";
    }
    bool may_print_otherwise = pass_over == PassOver::kByFallback;
    return outcome.out == clean.out || may_print_otherwise
               ? ""
               : "completed, but printed otherwise than a clean run";
  }
  if (outcome.status != 8) {
    return "ended with another status than 8";
  }
  const std::string& messages = outcome.messages;
  std::size_t last_line = messages.size() < 2 ? 0 : messages.rfind('\n', messages.size() - 2);
  last_line = last_line == std::string::npos ? 0 : last_line + 1;
  if (messages.compare(last_line, 6, "vesk: ") != 0) {
    return "ended without a message";
  }
  for (const Kept& kept : scenario.kept) {
    if (!holds(outcome, kept.path, kept.bytes) &&
        (kept.backup.empty() || !holds(outcome, kept.backup, kept.bytes))) {
      return "the previous " + kept.path + " is lost";
    }
    // A half-written file would be backed up over the good copy by the next
    // run.
    auto written = clean.files.find(kept.path);
    if (!holds(outcome, kept.path, kept.bytes) &&
        (written == clean.files.end() || !holds(outcome, kept.path, written->second))) {
      return kept.path + " is neither the previous nor the new one";
    }
    if (!kept.backup.empty() && !holds(outcome, kept.backup, kept.bytes) &&
        !backup_unchanged(scenario, outcome, kept)) {
      return kept.backup + " is neither the previous backup nor a copy of " + kept.path;
    }
  }
  return "";
}

TEST(FaultInjection, CleanRunRewritesMakefileAndResponseFile) {
  Outcome clean = run_failing(rewrite_scenario(), Operation::kOpen, 0);
  ASSERT_TRUE(clean.completed) << clean.out;
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.files["Makefile.bak"], original_makefile());
  EXPECT_EQ(clean.files["prog.bak"], original_respfile);
  EXPECT_NE(clean.files["Makefile"].find("\n###\nmain.obj: defs.h inc/types.h /sys/stdio.h\n"),
            std::string::npos);
  EXPECT_EQ(clean.files["prog.rsp"].substr(0, 18), "start.obj+\nend.obj");
}

TEST(FaultInjection, EveryFailedHostOperationEndsCompleteOrKeepsThePreviousFiles) {
  const std::pair<Operation, const char*> operations[] = {{Operation::kOpen, "open"},
                                                          {Operation::kRead, "read"},
                                                          {Operation::kWrite, "write"},
                                                          {Operation::kClose, "close"}};
  for (const Scenario& scenario : {rewrite_scenario(), rewrite_over_backups_scenario(),
                                   template_scenario(), check_scenario()}) {
    SCOPED_TRACE(scenario.name);
    const Outcome clean = run_failing(scenario, Operation::kOpen, 0);
    ASSERT_TRUE(clean.completed) << clean.out;
    for (const auto& [op, op_name] : operations) {
      std::vector<std::string> labels = clean_labels(scenario, op);
      int count = static_cast<int>(labels.size());
      ASSERT_GT(count, 0) << op_name;
      std::string faults;
      for (int nth = 1; nth <= count + 1; ++nth) {
        std::string label = nth <= count ? labels[static_cast<std::size_t>(nth - 1)] : "none";
        Outcome outcome = run_failing(scenario, op, nth);
        std::string wrong = fault(scenario, outcome, clean, may_pass_over(scenario, op, label));
        if (!wrong.empty()) {
          faults += "  #";
          faults += std::to_string(nth);
          faults += " (" + label + "): " + wrong + "\n";
        }
      }
      EXPECT_EQ(faults, "") << scenario.name << " run, after a failed " << op_name << ":\n"
                            << faults;
    }
  }
}

} // namespace
} // namespace vesk
