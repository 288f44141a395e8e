// Ends a run when the system asks the process to end (SIGINT/SIGTERM on Linux, console close or Ctrl+C on Windows),
// and when the user's session ends.
#pragma once

#include <functional>

#include "shell/frontend.h"

namespace qv::shell {

// From then on, a termination request calls frontend.end() once, whichever thread of the process receives it.
void endOnTermination(Frontend& frontend);

// From then on, the end of the user's session (log-off, shutdown, restart), and on Windows an installer's request to
// quit, runs `stop` to its end before the system has its answer (it may end the process as soon as it does), then
// asks `session` to quit.
void stopOnSessionEnd(ShellContext& session, std::function<void()> stop);

}  // namespace qv::shell
