// The entry point: runs vesk on the real host and turns the way the run ended
// into the exit status.
#include "host/abort.h"
#include "host/host.h"
#include "run/run.h"

#include <new>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::unique_ptr<vesk::Host> host = vesk::make_real_host();
  std::vector<std::string> arguments(argv, argv + argc);
  try {
    return vesk::run_vesk(*host, arguments);
  } catch (const vesk::RunAborted& ended) {
    if (ended.say_aborted) {
      host->write_err("aborted.\n");
    }
    return ended.status;
  } catch (const std::bad_alloc&) {
    host->write_out(vesk::out_of_memory_line);
    host->write_err("aborted.\n");
    return 8;
  }
}
