#include "shell/status_indicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "shell/main_thread.h"

namespace qv::shell {

struct StatusIndicator::State {
    Actions actions;
    std::atomic<bool>* hostPresent = nullptr;
    AppIndicator* indicator = nullptr;
};

namespace {

constexpr const char* kIndicatorId = "qv-desktop";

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
}

StatusIndicator::~StatusIndicator() { g_object_unref(state_->indicator); }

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
