#include "shell/window_icon.h"

#include <array>
#include <filesystem>

#include "core/log.h"
#include "platform/program_file.h"

namespace qv::shell {
namespace {

// Larger renderings only make the window's property heavier; window managers scale these.
constexpr std::array kBuildIconSizes{16, 24, 32, 48, 64, 128, 256};

// The build's renderings, from the largest down; empty when there are none (a program copied elsewhere).
GList* buildIcons(const std::string& name) {
    const auto folder = platform::programFile("").parent_path() / QV_BUILD_ICONS_FROM_PROGRAM;
    GList* icons = nullptr;
    for (const int size : kBuildIconSizes) {
        const auto file = folder / std::to_string(size) / (name + ".png");
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(file.c_str(), nullptr)) icons = g_list_prepend(icons, icon);
    }
    return icons;
}

}  // namespace

void setWindowIcon(GtkWindow* window, const std::string& name) {
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
        gtk_window_set_icon_name(window, name.c_str());
        return;
    }
    GList* icons = buildIcons(name);
    if (icons == nullptr) {
        log::out("⚠️ The window has no icon: \"{}\" is neither in the icon theme nor beside the program", name);
        return;
    }
    gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace qv::shell
