#include "shell/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace qv::shell {

struct SingleInstance::State {
    int lockFd = -1;
    GApplication* application = nullptr;
    std::function<void()> show;

    ~State() {
        if (application != nullptr) g_object_unref(application);
        if (lockFd >= 0) ::close(lockFd);
    }
};

namespace {

bool sessionBusAvailable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && *address != '\0';
}

// One bus name per data folder, so that two homes of one user (as tests have) are two applications.
std::string applicationId(const std::filesystem::path& dataFolder) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : dataFolder.lexically_normal().string()) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return fmt::format("com.quorvane.Desktop.d{:016x}", hash);
}

void onActivate(GApplication*, gpointer data) {
    auto* state = static_cast<SingleInstance::State*>(data);
    log::line("🪟 [SHELL] Another start asked for the window - showing it");
    if (state->show) state->show();
}

// True when an instance already owns the bus name: it has been asked to show its window.
bool askRunningWindow(SingleInstance::State& state, const std::filesystem::path& dataFolder) {
    const std::string id = applicationId(dataFolder);
    GApplication* application = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
        log::out("⚠️ [SHELL] Session bus unavailable for the one-instance check: {}", error->message);
        g_error_free(error);
        g_object_unref(application);
        return false;
    }
    if (g_application_get_is_remote(application)) {
        g_application_activate(application);
        if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        g_object_unref(application);
        return true;
    }
    g_signal_connect(application, "activate", G_CALLBACK(onActivate), &state);
    state.application = application;
    return false;
}

}  // namespace

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& dataFolder, bool withWindow) {
    auto state = std::make_unique<State>();
    if (withWindow && sessionBusAvailable() && askRunningWindow(*state, dataFolder)) {
        log::line("ℹ️ Quorvane is already running - its window was asked to show");
        return nullptr;
    }
    const std::filesystem::path lockFile = dataFolder / "instance.lock";
    state->lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (state->lockFd < 0) {
        // The store in the same folder reports the real trouble; a start is not refused over the lock alone.
        log::out("⚠️ [SHELL] Cannot open {}: {}", lockFile.string(), std::strerror(errno));
    } else if (::flock(state->lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            log::out("ℹ️ Quorvane is already running for this user ({}) - not starting a second instance",
                     dataFolder.string());
            return nullptr;
        }
        log::out("⚠️ [SHELL] Cannot lock {}: {}", lockFile.string(), std::strerror(errno));
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
}

void SingleInstance::onShowRequested(std::function<void()> show) { state_->show = std::move(show); }

}  // namespace qv::shell
