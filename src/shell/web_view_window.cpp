#include "shell/web_view_window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <utility>

#include "app/page_messages.h"
#include "core/log.h"
#include "shell/automation.h"
#include "shell/call_runner.h"
#include "shell/main_thread.h"
#include "shell/page_assets.h"
#include "shell/web_view_policy.h"
#include "shell/window_icon.h"

namespace qv::shell {
namespace {

constexpr const char* kPageOrigin = "app://localhost";
constexpr const char* kHandlerName = "qv";
// Events wait for the page only this far; a page that never becomes ready must not grow the queue forever.
constexpr std::size_t kMaxQueuedEvents = 256;

bool isOwnPage(const char* uri) { return isOnOrigin(uri != nullptr ? uri : "", kPageOrigin); }

void openExternally(const std::string& uri) {
    if (!mayOpenExternally(uri)) {
        log::out("⚠️ Refused to open URL of another scheme than http, https, mailto or ms-settings: {}", uri);
        return;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        log::out("⚠️ Failed to open URL {}: {}", uri, error != nullptr ? error->message : "unknown error");
        if (error != nullptr) g_error_free(error);
    }
}

std::string bareContentType(std::string_view type) { return std::string(type.substr(0, type.find(';'))); }

}  // namespace

struct WebViewWindow::State {
    Page page;
    std::shared_ptr<const bridge::MethodTable> methods;
    EventHub* events = nullptr;
    Session* session = nullptr;
    std::uint64_t subscription = 0;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool ended = false;
    std::function<void()> afterFirstLoad;
    // Page state, main thread only.
    bool pageReady = false;
    std::deque<Event> queuedEvents;

    void deliver(const Event& event) {
        if (ended) return;
        if (!pageReady) {
            if (queuedEvents.size() == kMaxQueuedEvents) queuedEvents.pop_front();
            queuedEvents.push_back(event);
            return;
        }
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "name", "s", event.name.c_str());
        g_variant_dict_insert(&arguments, "payload", "s", bridge::encodeForPage(event.args).c_str());
        webkit_web_view_call_async_javascript_function(view, "window.__qvDispatch(name, JSON.parse(payload));", -1,
                                                       g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
    }

    void pageBecameReady() {
        pageReady = true;
        while (!queuedEvents.empty()) {
            deliver(queuedEvents.front());
            queuedEvents.pop_front();
        }
    }

    void close() {
        if (ended) return;
        ended = true;
        gtk_widget_destroy(window);
    }
};

namespace {

void serveFile(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<WebViewWindow::State*>(data);
    const EmbeddedFile* file = nullptr;
    if (isOwnPage(webkit_uri_scheme_request_get_uri(request))) {
        file = findFile(state->page.files, webkit_uri_scheme_request_get_path(request));
    }
    if (file == nullptr) {
        GError* error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", webkit_uri_scheme_request_get_uri(request));
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The embedded bytes live as long as the program.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(file->bytes.size()),
                                     bareContentType(contentType(file->path)).c_str());
    g_object_unref(stream);
}

void replyText(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

// Every message of this transport comes with its reply, so a malformed one is answered like a failed call (the page's
// promise rejects with the text) rather than left waiting.
gboolean answerFailure(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& text) {
    replyText(reply, jsc_value_get_context(message),
              bridge::encodeAnswer({bridge::CallOutcome::Kind::Rejected, nullptr, text}));
    return TRUE;
}

// A message that is not a call: one line, and an error answer.
gboolean refuseMessage(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& reason) {
    log::out("⚠️ [BRIDGE] Refused a message from the page: {}", reason);
    return answerFailure(reply, message, "malformed bridge message: " + reason);
}

void runCallFromPage(WebViewWindow::State& state, bridge::CallMessage call, JSCValue* message,
                     WebKitScriptMessageReply* reply) {
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    webkit_script_message_reply_ref(reply);
    runCall(state.methods, std::move(call.method), std::move(call.arguments),
            [reply, context](bridge::CallOutcome outcome) {
                onMainThread([reply, context, text = bridge::encodeAnswer(outcome)] {
                    replyText(reply, context, text);
                    webkit_script_message_reply_unref(reply);
                    g_object_unref(context);
                });
            });
}

gboolean receiveMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* state = static_cast<WebViewWindow::State*>(data);
    // Only the embedded page may reach the core.
    if (!isOwnPage(webkit_web_view_get_uri(state->view))) {
        webkit_script_message_reply_return_error_message(reply, "forbidden page");
        return TRUE;
    }
    char* text = jsc_value_to_string(message);
    auto request = bridge::parseMessage(text != nullptr ? text : "");
    g_free(text);
    if (!request) return refuseMessage(reply, message, request.error().message());
    const auto kind = request->find("kind");
    if (kind == request->end() || !kind->is_string()) return refuseMessage(reply, message, "no text \"kind\"");
    if (*kind == "ready") {
        state->pageBecameReady();
        return FALSE;
    }
    if (*kind == "openURL") {
        const auto url = request->find("url");
        if (url == request->end() || !url->is_string()) return refuseMessage(reply, message, "no text \"url\"");
        openExternally(url->get<std::string>());
        return FALSE;
    }
    if (*kind != "call") return refuseMessage(reply, message, "unknown kind " + bridge::encodeForPage(*kind));
    auto call = bridge::readCall(*request);
    if (!call) return answerFailure(reply, message, call.error().message());
    runCallFromPage(*state, std::move(*call), message, reply);
    return TRUE;
}

// The page may use the camera and the location; nothing else it asks for is granted.
gboolean decidePermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    bool allowed =
        WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request);
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        allowed = webkit_user_media_permission_is_for_video_device(media) &&
                  !webkit_user_media_permission_is_for_audio_device(media) &&
                  !webkit_user_media_permission_is_for_display_device(media);
    }
    if (allowed) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

GtkWidget* openNewWindowExternally(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    openExternally(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return nullptr;
}

void trackLoad(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<WebViewWindow::State*>(data);
    // A new document starts without subscribers; its runtime says when it is ready.
    if (event == WEBKIT_LOAD_STARTED) state->pageReady = false;
    if (event == WEBKIT_LOAD_FINISHED && state->afterFirstLoad)
        whenMainThreadIdle(std::exchange(state->afterFirstLoad, {}));
}

gboolean askBeforeClose(GtkWidget*, GdkEvent*, gpointer data) {
    return static_cast<WebViewWindow::State*>(data)->session->keepOpen() ? TRUE : FALSE;
}

// A driver ends its session by closing the view: the application ends with it, as it does for QuitApp.
void endOnViewClose(WebKitWebView*, gpointer data) { static_cast<WebViewWindow::State*>(data)->close(); }

gboolean endOnSignal(gpointer data) {
    static_cast<WebViewWindow::State*>(data)->close();
    return G_SOURCE_REMOVE;
}

WebKitWebContext* newPersistentContext(const std::filesystem::path& dataFolder) {
    const std::string data = (dataFolder / "webview").string();
    const std::string cache = (dataFolder / "webview-cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                        "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // One local page and no browsing: the smallest memory and disk caches do.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

// Features the page never uses stay off, so the web process neither loads nor keeps them: no back/forward cache
// (there is one page), no WebGL (the camera preview draws on a 2D canvas) and no GPU compositing, whose GL context
// costs memory and start-up time for a page this simple.
void trimSettings(WebKitSettings* settings) {
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

WebViewWindow::WebViewWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

WebViewWindow::~WebViewWindow() { state_->events->unsubscribe(state_->subscription); }

Result<std::unique_ptr<WebViewWindow>> WebViewWindow::open(const WindowOptions& options, Page page,
                                                           const std::vector<std::string>& methodNames,
                                                           EventHub& events, Session& session,
                                                           const std::filesystem::path& dataFolder) {
    // The window's class (WM_CLASS) names the program as its desktop entry's StartupWMClass does.
    g_set_prgname("qv-desktop");
    if (!gtk_init_check(nullptr, nullptr)) return Error("failed to open the window: no display available");
    auto state = std::make_unique<State>();
    State* self = state.get();
    self->page = std::move(page);
    self->events = &events;
    self->session = &session;

    // Kept for the life of the process, like the window.
    WebKitWebContext* context = newPersistentContext(dataFolder);
    webkit_web_context_register_uri_scheme(context, "app", serveFile, self, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A secure origin of its own: local storage is kept per origin, and the camera needs a secure context.
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::qv", G_CALLBACK(receiveMessage), self);
    const std::string runtime = runtimeScript(Transport::WebView, methodNames, self->page.origins);
    WebKitUserScript* script = webkit_user_script_new(runtime.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    const bool automated = automation::allowed();
    self->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                     "is-controlled-by-automation", static_cast<gboolean>(automated), nullptr));
    g_object_unref(content);
    if (automated) {
        automation::offer(context, self->view);
        g_signal_connect(self->view, "close", G_CALLBACK(endOnViewClose), self);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(self->view);
    trimSettings(settings);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    const auto& rgba = options.background;
    const GdkRGBA background{rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0};
    webkit_web_view_set_background_color(self->view, &background);
    g_signal_connect(self->view, "permission-request", G_CALLBACK(decidePermission), self);
    g_signal_connect(self->view, "create", G_CALLBACK(openNewWindowExternally), self);
    g_signal_connect(self->view, "load-changed", G_CALLBACK(trackLoad), self);
    // The web process starts now and does its own start-up while the window and then the core are built.
    webkit_web_view_load_uri(self->view, (std::string(kPageOrigin) + "/index.html").c_str());

    self->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(self->window), options.title.c_str());
    if (!options.iconName.empty()) setWindowIcon(GTK_WINDOW(self->window), options.iconName);
    gtk_window_set_default_size(GTK_WINDOW(self->window), options.width, options.height);
    GdkGeometry minimum{};
    minimum.min_width = options.width;
    minimum.min_height = options.height;
    gtk_window_set_geometry_hints(GTK_WINDOW(self->window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(self->window), GTK_WIDGET(self->view));
    g_signal_connect(self->window, "delete-event", G_CALLBACK(askBeforeClose), self);
    g_signal_connect(self->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_unix_signal_add(SIGINT, endOnSignal, self);
    g_unix_signal_add(SIGTERM, endOnSignal, self);

    self->subscription =
        events.subscribe([self](const Event& event) { onMainThread([self, event] { self->deliver(event); }); });
    return std::unique_ptr<WebViewWindow>(new WebViewWindow(std::move(state)));
}

void WebViewWindow::serve(std::shared_ptr<const bridge::MethodTable> methods) { state_->methods = std::move(methods); }

void WebViewWindow::run(std::function<void()> afterFirstLoad, bool showWindow) {
    state_->afterFirstLoad = std::move(afterFirstLoad);
    if (showWindow) {
        gtk_widget_show_all(state_->window);
    } else {
        // Ready to be shown; the page loads all the same.
        gtk_widget_show(GTK_WIDGET(state_->view));
    }
    gtk_main();
}

void WebViewWindow::end() {
    onMainThread([self = state_.get()] { self->close(); });
}

void WebViewWindow::minimize() {
    onMainThread([self = state_.get()] { gtk_window_iconify(GTK_WINDOW(self->window)); });
}

void WebViewWindow::hide() {
    onMainThread([self = state_.get()] {
        if (!self->ended) gtk_widget_hide(self->window);
    });
}

void WebViewWindow::show() {
    onMainThread([self = state_.get()] {
        if (self->ended) return;
        gtk_widget_show(self->window);
        gtk_window_deiconify(GTK_WINDOW(self->window));
        gtk_window_present(GTK_WINDOW(self->window));
    });
}

}  // namespace qv::shell
