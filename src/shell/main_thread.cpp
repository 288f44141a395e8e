#include "shell/main_thread.h"

#include <glib.h>

namespace qv::shell {
namespace {

void addTask(gint priority, std::function<void()> task) {
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

void onMainThread(std::function<void()> task) { addTask(G_PRIORITY_DEFAULT, std::move(task)); }

void whenMainThreadIdle(std::function<void()> task) { addTask(G_PRIORITY_LOW, std::move(task)); }

}  // namespace qv::shell
