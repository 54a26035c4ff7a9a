// The two ways a run ends early; main turns them into the exit status.
#include "host/abort.h"

namespace vesk {

void abort_run() { throw RunAborted{8, true}; }

void end_run(int status) { throw RunAborted{status, false}; }

} // namespace vesk
