// The smallest WebKitGTK application, the yardstick of the footprint benchmark: one window, one web view with every
// setting at its default, a one-line page. Prints "load-finished <CLOCK_MONOTONIC nanoseconds>" when the page has
// loaded, and ends on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

namespace {

void reportLoadFinished(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("load-finished %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 720);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(reportLoadFinished), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_unix_signal_add(SIGTERM, quit, nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>A one-line page.</p>", nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
