// The window's own icon (_NET_WM_ICON), for task bars and window switchers that do not match the window to its
// desktop entry.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace qv::shell {

// The installed icon theme's `name`; where the theme has none (the program run from its build folder), the PNGs the
// build renders beside the program.
void setWindowIcon(GtkWindow* window, const std::string& name);

}  // namespace qv::shell
