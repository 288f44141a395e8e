#include "platform/linux/portal_screen_source.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "imaging/png_codec.h"
#include "platform/linux/pipewire_frame.h"

namespace qv::platform {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kScreenshot = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";
constexpr guint32 kMonitorSources = 1;
constexpr guint32 kPersistUntilRevoked = 2;
// Restore tokens came with version 4 of the ScreenCast portal.
constexpr guint32 kRestorableVersion = 4;
constexpr int kCallLimitMs = 30'000;
// Covers a person reading the portal's dialog and answering it.
constexpr std::chrono::seconds kAnswerLimit{120};
constexpr int kFrameLimitMs = 5'000;
constexpr guint32 kRefusedByUser = 1;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;

std::string messageOf(GError* error) { return error != nullptr ? error->message : "unknown error"; }

// What one portal request came to.
struct Answer {
    enum class Kind { Granted, Refused, Ended, NoPortal } kind = Kind::NoPortal;
    std::string message;
    VariantPtr results;
};

// Makes a private main context the thread's default while a request waits, so that the portal's signals to this
// connection are handled here and nowhere else.
class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context); }
    ~ContextScope() { g_main_context_pop_thread_default(context_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context_;
};

// A connection of our own to the session bus and the portal's request-and-answer exchange over it.
class PortalConnection {
public:
    PortalConnection() : context_(g_main_context_new()) {}
    ~PortalConnection() {
        close();
        g_main_context_unref(context_);
    }
    PortalConnection(const PortalConnection&) = delete;
    PortalConnection& operator=(const PortalConnection&) = delete;

    GMainContext* context() const { return context_; }
    GDBusConnection* bus() const { return bus_.get(); }
    bool open() const { return bus_ != nullptr && !g_dbus_connection_is_closed(bus_.get()); }

    Status connect() {
        close();
        GError* raw = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        if (address == nullptr) return Error("no session bus: " + messageOf(ErrorPtr(raw).get()));
        auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &raw);
        g_free(address);
        if (bus == nullptr) return Error("the session bus refused a connection: " + messageOf(ErrorPtr(raw).get()));
        bus_.reset(bus);
        return {};
    }

    void close() {
        if (!bus_) return;
        // Ends the portal's sessions of this connection too.
        g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
        bus_.reset();
    }

    // The portal interface's version, 0 when the portal does not offer it.
    guint32 version(const char* interface) {
        GError* raw = nullptr;
        VariantPtr reply(g_dbus_connection_call_sync(bus_.get(), kPortalName, kPortalPath,
                                                     "org.freedesktop.DBus.Properties", "Get",
                                                     g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"),
                                                     G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, &raw));
        ErrorPtr error(raw);
        if (!reply) return 0;
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        VariantPtr value(boxed);
        return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value.get()) : 0;
    }

    // A fresh token for the handle options, unique within this connection.
    std::string newToken() { return "qv" + std::to_string(++tokens_) + "_" + std::to_string(std::random_device{}()); }

    // Calls a method whose options carry `token` as handle_token, then waits for the request's answer.
    Answer request(const char* interface, const char* method, GVariant* arguments, const std::string& token) {
        const std::string path = requestPath(token);
        struct Waiting {
            bool answered = false;
            guint32 code = 2;
            VariantPtr results;
        } waiting;
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus_.get(), kPortalName, kRequest, "Response", path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                auto* into = static_cast<Waiting*>(data);
                GVariant* results = nullptr;
                g_variant_get(parameters, "(u@a{sv})", &into->code, &results);
                into->results.reset(results);
                into->answered = true;
            },
            &waiting, nullptr);
        GError* raw = nullptr;
        VariantPtr reply(g_dbus_connection_call_sync(bus_.get(), kPortalName, kPortalPath, interface, method, arguments,
                                                     G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallLimitMs,
                                                     nullptr, &raw));
        ErrorPtr error(raw);
        Answer answer;
        if (!reply) {
            g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
            answer.message = fmt::format("{}.{} failed: {}", interface, method, messageOf(error.get()));
            return answer;
        }
        const bool inTime = waitFor([&] { return waiting.answered; }, kAnswerLimit);
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
        if (!inTime) {
            callClose(path.c_str(), kRequest);
            answer.kind = Answer::Kind::Ended;
            answer.message = fmt::format("no answer to {} within {} seconds", method, kAnswerLimit.count());
            return answer;
        }
        answer.kind = waiting.code == 0                ? Answer::Kind::Granted
                      : waiting.code == kRefusedByUser ? Answer::Kind::Refused
                                                       : Answer::Kind::Ended;
        if (answer.kind == Answer::Kind::Refused) answer.message = "the user did not allow sharing the screen";
        if (answer.kind == Answer::Kind::Ended) answer.message = fmt::format("the portal ended {}", method);
        answer.results = std::move(waiting.results);
        return answer;
    }

    void callClose(const char* path, const char* interface) {
        VariantPtr ignored(g_dbus_connection_call_sync(bus_.get(), kPortalName, path, interface, "Close", nullptr,
                                                       nullptr, G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr,
                                                       nullptr));
    }

    // Runs the private context until `done` or the limit; false at the limit.
    template <typename Done>
    bool waitFor(Done done, std::chrono::seconds limit) {
        bool expired = false;
        GSource* timer = g_timeout_source_new_seconds(static_cast<guint>(limit.count()));
        g_source_set_callback(
            timer,
            [](gpointer data) {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &expired, nullptr);
        g_source_attach(timer, context_);
        while (!done() && !expired && open()) g_main_context_iteration(context_, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        return done();
    }

    // Handles what arrived without waiting (a session closed by the compositor, for one).
    void dispatchPending() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }

private:
    std::string requestPath(const std::string& token) const {
        std::string sender = g_dbus_connection_get_unique_name(bus_.get());
        if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
        for (char& c : sender) {
            if (c == '.') c = '_';
        }
        return fmt::format("{}/request/{}/{}", kPortalPath, sender, token);
    }

    GMainContext* context_;
    ConnectionPtr bus_;
    unsigned tokens_ = 0;
};

GVariant* optionsWithToken(const std::string& token, GVariantBuilder* options) {
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_builder_end(options);
}

class PortalScreenSource final : public ScreenSource {
public:
    explicit PortalScreenSource(CaptureGrantStore grants) : grants_(std::move(grants)) {}

    int activeDisplayCount() override {
        std::lock_guard lock(mutex_);
        ContextScope scope(connection_.context());
        if (mode_ == Mode::ScreenCast && connection_.open()) {
            connection_.dispatchPending();
            if (!sessionClosed_) return static_cast<int>(streams_.size());
        }
        if (mode_ == Mode::Screenshot && connection_.open()) return 1;
        // A refusal stands until the next start: asking again at every capture would nag the person.
        if (mode_ == Mode::Refused) return 0;
        open();
        if (mode_ == Mode::ScreenCast) return static_cast<int>(streams_.size());
        return mode_ == Mode::Screenshot ? 1 : 0;
    }

    Result<imaging::RgbaImage> capture(int displayIndex) override {
        std::lock_guard lock(mutex_);
        ContextScope scope(connection_.context());
        if (mode_ == Mode::Screenshot) return screenshot();
        if (mode_ != Mode::ScreenCast || displayIndex < 0 || displayIndex >= static_cast<int>(streams_.size())) {
            return Error(fmt::format("display {} is not shared by the screen-cast portal", displayIndex));
        }
        qv_frame frame{};
        char error[256] = {};
        if (qv_pipewire_grab_frame(remote_, streams_[displayIndex], kFrameLimitMs, &frame, error, sizeof error) != 0) {
            connection_.dispatchPending();
            return Error(error);
        }
        imaging::RgbaImage image(frame.width, frame.height);
        std::copy(frame.pixels, frame.pixels + image.pixels.size(), image.pixels.begin());
        std::free(frame.pixels);
        return image;
    }

    std::string unavailableReason() override {
        std::lock_guard lock(mutex_);
        return mode_ == Mode::Refused || mode_ == Mode::Missing ? reason_ : std::string();
    }

    ~PortalScreenSource() override { closeRemote(); }

private:
    enum class Mode { Unasked, ScreenCast, Screenshot, Refused, Missing };

    void closeRemote() {
        if (remote_ >= 0) ::close(remote_);
        remote_ = -1;
    }

    void unavailable(Mode mode, std::string reason) {
        mode_ = mode;
        reason_ = std::move(reason);
        streams_.clear();
        closeRemote();
        connection_.close();
    }

    void open() {
        streams_.clear();
        closeRemote();
        sessionClosed_ = false;
        if (auto connected = connection_.connect(); !connected) {
            unavailable(Mode::Missing, connected.error().message());
            return;
        }
        const guint32 version = connection_.version(kScreenCast);
        if (version == 0) {
            if (connection_.version(kScreenshot) > 0) {
                mode_ = Mode::Screenshot;
                log::line(
                    "🖥️ [CAPTURE] No screen-cast portal - the whole desktop is taken through the screenshot "
                    "portal");
                return;
            }
            unavailable(Mode::Missing, "this desktop offers neither a screen-cast nor a screenshot portal");
            return;
        }
        startScreenCast(version);
    }

    void startScreenCast(guint32 version) {
        const std::string sessionToken = connection_.newToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(sessionToken.c_str()));
        std::string token = connection_.newToken();
        Answer created = connection_.request(kScreenCast, "CreateSession",
                                             g_variant_new("(@a{sv})", optionsWithToken(token, &options)), token);
        if (!settle(created)) return;
        const gchar* sessionHandle = nullptr;
        if (!g_variant_lookup(created.results.get(), "session_handle", "&s", &sessionHandle)) {
            unavailable(Mode::Missing, "the screen-cast portal gave no session");
            return;
        }
        session_ = sessionHandle;
        watchSessionClosed();

        const std::optional<std::string> kept = version >= kRestorableVersion ? grants_.load() : std::nullopt;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kMonitorSources));
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
        if (version >= kRestorableVersion) {
            g_variant_builder_add(&options, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
            if (kept && !kept->empty()) {
                g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(kept->c_str()));
            }
        }
        token = connection_.newToken();
        Answer selected =
            connection_.request(kScreenCast, "SelectSources",
                                g_variant_new("(o@a{sv})", session_.c_str(), optionsWithToken(token, &options)), token);
        if (!settle(selected)) return;

        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        token = connection_.newToken();
        Answer started = connection_.request(
            kScreenCast, "Start", g_variant_new("(os@a{sv})", session_.c_str(), "", optionsWithToken(token, &options)),
            token);
        if (!settle(started)) return;
        readStreams(started.results.get());
        if (streams_.empty()) {
            unavailable(Mode::Missing, "the screen-cast portal shares no monitor");
            return;
        }
        if (const gchar* restore = nullptr; g_variant_lookup(started.results.get(), "restore_token", "&s", &restore)) {
            grants_.save(restore);
        }
        if (auto remote = openRemote(); !remote) {
            unavailable(Mode::Missing, remote.error().message());
            return;
        }
        mode_ = Mode::ScreenCast;
        log::out("🖥️ [CAPTURE] Screen sharing {} for {} display(s) through the screen-cast portal",
                 kept && !kept->empty() ? "restored from the kept grant" : "granted", streams_.size());
    }

    // False when the request did not succeed, with the source left unavailable and why.
    bool settle(const Answer& answer) {
        if (answer.kind == Answer::Kind::Granted) return true;
        unavailable(answer.kind == Answer::Kind::Refused ? Mode::Refused : Mode::Missing, answer.message);
        return false;
    }

    void readStreams(GVariant* results) {
        GVariant* raw = nullptr;
        if (!g_variant_lookup(results, "streams", "@a(ua{sv})", &raw)) return;
        VariantPtr streams(raw);
        GVariantIter iterator;
        g_variant_iter_init(&iterator, streams.get());
        guint32 node = 0;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&iterator, "(u@a{sv})", &node, &properties)) {
            g_variant_unref(properties);
            streams_.push_back(node);
        }
    }

    void watchSessionClosed() {
        g_dbus_connection_signal_subscribe(
            connection_.bus(), kPortalName, kSession, "Closed", session_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
                *static_cast<bool*>(data) = true;
            },
            &sessionClosed_, nullptr);
    }

    Status openRemote() {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        GUnixFDList* fds = nullptr;
        GError* raw = nullptr;
        VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
            connection_.bus(), kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
            g_variant_new("(oa{sv})", session_.c_str(), &options), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
            kCallLimitMs, nullptr, &fds, nullptr, &raw));
        ErrorPtr error(raw);
        if (!reply) return Error("the screen-cast portal gave no PipeWire remote: " + messageOf(error.get()));
        gint32 index = -1;
        g_variant_get(reply.get(), "(h)", &index);
        remote_ = fds != nullptr ? g_unix_fd_list_get(fds, index, &raw) : -1;
        if (fds != nullptr) g_object_unref(fds);
        ErrorPtr fdError(raw);
        if (remote_ < 0) return Error("the screen-cast portal's PipeWire remote could not be read");
        return {};
    }

    Result<imaging::RgbaImage> screenshot() {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
        const std::string token = connection_.newToken();
        Answer taken = connection_.request(kScreenshot, "Screenshot",
                                           g_variant_new("(s@a{sv})", "", optionsWithToken(token, &options)), token);
        if (taken.kind == Answer::Kind::Refused) {
            unavailable(Mode::Refused, taken.message);
            return Error(taken.message);
        }
        if (taken.kind != Answer::Kind::Granted) return Error(taken.message);
        const gchar* uri = nullptr;
        if (!g_variant_lookup(taken.results.get(), "uri", "&s", &uri))
            return Error("the screenshot portal gave no file");
        gchar* file = g_filename_from_uri(uri, nullptr, nullptr);
        if (file == nullptr) return Error(fmt::format("the screenshot portal gave no local file: {}", uri));
        const std::filesystem::path path(file);
        g_free(file);
        auto image = imaging::decodePngFile(path);
        // The portal wrote the file for this capture alone; the row keeps its own copy.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return image;
    }

    std::mutex mutex_;
    CaptureGrantStore grants_;
    PortalConnection connection_;
    Mode mode_ = Mode::Unasked;
    std::string reason_;
    std::string session_;
    bool sessionClosed_ = false;
    std::vector<guint32> streams_;
    int remote_ = -1;
};

}  // namespace

std::unique_ptr<ScreenSource> makePortalScreenSource(CaptureGrantStore grants) {
    return std::make_unique<PortalScreenSource>(std::move(grants));
}

}  // namespace qv::platform
