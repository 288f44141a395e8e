// Ends a run when the system asks the process to end (SIGINT/SIGTERM on Linux, console close or Ctrl+C on Windows).
#pragma once

#include "shell/frontend.h"

namespace qv::shell {

// From then on, a termination request calls frontend.end() once, whichever thread of the process receives it.
void endOnTermination(Frontend& frontend);

}  // namespace qv::shell
