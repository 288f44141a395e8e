// Hands work to the GTK main thread, where every gtk_* and webkit_* call must run.
#pragma once

#include <functional>

namespace qv::shell {

// Runs `task` on the GTK main thread; any thread may call it.
void onMainThread(std::function<void()> task);
// Runs `task` on the GTK main thread once nothing more urgent waits there: drawing, input and the web process's
// messages go first.
void whenMainThreadIdle(std::function<void()> task);

}  // namespace qv::shell
