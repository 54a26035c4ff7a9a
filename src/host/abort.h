// The common way out of a run, at the ground so that every layer may reach
// it. A fatal error prints its own message and then calls abort_run; only
// main catches what it throws, so tests can see the status and the
// transcript.
#pragma once

namespace vesk {

struct RunAborted {
  int status = 8;
  bool say_aborted = true; // main writes "aborted.\n" on standard error
};

// Ends the run with status 8 and "aborted." on standard error.
[[noreturn]] void abort_run();
// Ends the run with the status and nothing on standard error (usage, help,
// a work file that cannot be opened).
[[noreturn]] void end_run(int status);

} // namespace vesk
