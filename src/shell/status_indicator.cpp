#include "shell/status_indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/main_thread.h"

namespace qv::shell {

struct StatusIndicator::State {
    Actions actions;
    std::atomic<bool>* hostPresent = nullptr;
    AppIndicator* indicator = nullptr;
    // Ends the host check when the item goes first.
    GCancellable* hostCheck = nullptr;
};

namespace {

constexpr const char* kIndicatorId = "qv-desktop";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// The watcher answers at once when it is there; a bus that does not answer in this time counts as no host.
constexpr int kHostCheckTimeoutMs = 10'000;

bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

void onHostAnswer(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (cancelled(error)) {
        g_error_free(error);
        return;
    }
    bool hostRegistered = false;
    if (answer != nullptr) {
        GVariant* value = nullptr;
        g_variant_get(answer, "(v)", &value);
        hostRegistered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(answer);
    }
    if (error != nullptr) g_error_free(error);
    if (!hostRegistered) static_cast<StatusIndicator::State*>(data)->actions.noHost();
}

void onSessionBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        const bool wasCancelled = cancelled(error);
        g_error_free(error);
        if (!wasCancelled) static_cast<StatusIndicator::State*>(data)->actions.noHost();
        return;
    }
    auto* state = static_cast<StatusIndicator::State*>(data);
    g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kHostCheckTimeoutMs, state->hostCheck, onHostAnswer, state);
    g_object_unref(bus);
}

void onShow(GtkMenuItem*, gpointer data) { static_cast<StatusIndicator::State*>(data)->actions.show(); }
void onQuit(GtkMenuItem*, gpointer data) { static_cast<StatusIndicator::State*>(data)->actions.quit(); }

void onConnectionChanged(AppIndicator*, gboolean connected, gpointer data) {
    auto* state = static_cast<StatusIndicator::State*>(data);
    const bool wasPresent = state->hostPresent->exchange(connected != FALSE);
    if (wasPresent && !connected) state->actions.hostLost();
}

GtkWidget* menuItem(GtkWidget* menu, const char* label, GCallback activate, StatusIndicator::State* state) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    g_signal_connect(item, "activate", activate, state);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

}  // namespace

StatusIndicator::StatusIndicator(Actions actions) : state_(std::make_unique<State>()) {
    state_->actions = std::move(actions);
    state_->hostPresent = &hostPresent_;
    state_->indicator = app_indicator_new(kIndicatorId, "qv-desktop-idle", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_attention_icon_full(state_->indicator, "qv-desktop-failed", "Quorvane: a screenshot failed");
    g_signal_connect(state_->indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(onConnectionChanged),
                     state_.get());

    GtkWidget* menu = gtk_menu_new();
    menuItem(menu, "Show Quorvane", G_CALLBACK(onShow), state_.get());
    menuItem(menu, "Quit", G_CALLBACK(onQuit), state_.get());
    gtk_widget_show_all(menu);
    app_indicator_set_menu(state_->indicator, GTK_MENU(menu));
    app_indicator_set_status(state_->indicator, APP_INDICATOR_STATUS_ACTIVE);

    state_->hostCheck = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, state_->hostCheck, onSessionBus, state_.get());
}

StatusIndicator::~StatusIndicator() {
    g_cancellable_cancel(state_->hostCheck);
    g_object_unref(state_->hostCheck);
    g_object_unref(state_->indicator);
}

void StatusIndicator::display(const IndicatorView& view) {
    onMainThread([indicator = state_->indicator, view] {
        app_indicator_set_title(indicator, view.text.c_str());
        if (view.level == IndicatorView::Level::Failed) {
            app_indicator_set_attention_icon_full(indicator, view.iconName.c_str(), view.text.c_str());
            app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ATTENTION);
            return;
        }
        app_indicator_set_icon_full(indicator, view.iconName.c_str(), view.text.c_str());
        app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    });
}

}  // namespace qv::shell
