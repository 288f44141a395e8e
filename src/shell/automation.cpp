#include "shell/automation.h"

#include "core/log.h"
#include "core/settings.h"

namespace qv::shell::automation {
namespace {

// The driver asks for a browsing context to work in: it gets the window's own view, never a new one, so that what
// it drives is the application as a user meets it.
WebKitWebView* handOverView(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void acceptSession(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    log::out("🤖 [AUTOMATION] Session {} started", webkit_automation_session_get_id(session));
    g_signal_connect(session, "create-web-view", G_CALLBACK(handOverView), view);
}

}  // namespace

bool allowed() { return settings::enabled("QV_AUTOMATION"); }

void offer(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(acceptSession), view);
    log::line("⚠️ [AUTOMATION] QV_AUTOMATION=1: a WebDriver service may drive this window");
}

}  // namespace qv::shell::automation
