#include "app/app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/log.h"

namespace qv {
namespace {

constexpr const char* kFrontendErrorLog = "frontend_error.log";

// Opens the log for appending; a newly created file gets rw-r--r-- whatever the umask.
int openFrontendErrorLog() {
    int fd = ::open(kFrontendErrorLog, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::fchmod(fd, 0644);
        return fd;
    }
    if (errno != EEXIST) return -1;
    return ::open(kFrontendErrorLog, O_WRONLY | O_APPEND | O_CLOEXEC);
}

}  // namespace

App::App(AppServices services) : services_(std::move(services)) {}

std::shared_ptr<App> NewApp(std::shared_ptr<store::Database> db) {
    AppServices services;
    services.screenshotFolder = store::dataFolder() / "screenshots";
    services.db = std::move(db);
    services.notifier = platform::makeNotifier();
    return std::make_shared<App>(std::move(services));
}

void App::startup(ShellContext& context) {
    {
        std::lock_guard lock(mutex_);
        context_ = &context;
    }
    if (services_.db) {
        restoreProfile();
        restoreAttendanceContext();
        restoreDeviceSettings();
        restoreCommonMode();
    }
    // Uploads need the object-storage service, which this build does not create.
    log::line("⚠️ AWS service not available - screenshot uploads disabled");
    {
        std::lock_guard lock(mutex_);
        folderVerified_ = false;
    }
    if (services_.notifier) {
        (void)services_.notifier->notify("Quorvane", "Application started and monitoring active.",
                                         "assets/appicon.png");
    }
}

void App::restoreProfile() {
    auto profile = services_.db->LoadProfileUUIDs();
    if (!profile) {
        log::out("⚠️ Failed to load profile UUIDs: {}", profile.error().message());
        return;
    }
    if (!*profile) {
        log::line("ℹ️ No profile UUIDs found in database - login required");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        companyUUID_ = (*profile)->CompanyUUID;
        branchUUID_ = (*profile)->BranchUUID;
    }
    log::line("✅ Profile UUIDs restored from database");
}

void App::restoreAttendanceContext() {
    auto context = services_.db->LoadAttendanceContext();
    if (!context) {
        log::out("⚠️ Failed to load attendance context: {}", context.error().message());
        return;
    }
    if (!*context) {
        log::line("ℹ️ No attendance context found - screenshots will be captured but not synced to backend");
        return;
    }
    log::line("✅ Attendance context restored from database");
}

void App::restoreDeviceSettings() {
    if (auto settings = services_.db->LoadDeviceSettings(); !settings) {
        log::out("⚠️ Failed to load device settings: {}", settings.error().message());
    }
}

void App::restoreCommonMode() {
    auto enabled = services_.db->LoadCommonMode();
    if (!enabled) {
        log::out("⚠️ Failed to load common mode state: {}", enabled.error().message());
        return;
    }
    std::lock_guard lock(mutex_);
    isCommonMode_ = *enabled;
}

bool App::beforeClose(ShellContext& context) {
    if (quitting_) return false;
    context.emit("close:confirmation", nlohmann::ordered_json::array({nullptr}));
    return true;
}

ShellContext* App::context() const {
    std::lock_guard lock(mutex_);
    return context_;
}

void App::QuitApp() {
    quitting_ = true;
    if (auto* context = this->context()) context->quit();
}

void App::MinimizeToTray() {
    if (auto* context = this->context()) context->minimize();
}

void App::RestoreFromTray() {
    if (auto* context = this->context()) context->show();
}

bool App::IsFolderVerified() {
    std::lock_guard lock(mutex_);
    return folderVerified_;
}

std::string App::Greet(const std::string& name) { return "Hello " + name + ", It's show time!"; }

void App::LogError(const std::string& message) {
    log::out("[FRONTEND ERROR] {}", message);
    const int fd = openFrontendErrorLog();
    if (fd < 0) return;
    const std::string line = message + "\n";
    // One write per message keeps concurrent calls from interleaving.
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string App::companyUUID() const {
    std::lock_guard lock(mutex_);
    return companyUUID_;
}

std::string App::branchUUID() const {
    std::lock_guard lock(mutex_);
    return branchUUID_;
}

}  // namespace qv
