// Hands work to the GTK main thread, where every gtk_* and webkit_* call must run.
#pragma once

#include <functional>

namespace qv::shell {

// Runs `task` on the GTK main thread; any thread may call it.
void onMainThread(std::function<void()> task);

}  // namespace qv::shell
