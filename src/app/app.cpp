#include "app/app.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/log.h"
#include "monitor/screenshot_sweep.h"
#include "platform/free_space.h"
#include "platform/monitor_sources.h"

namespace qv {
namespace {

constexpr const char* kFrontendErrorLog = "frontend_error.log";
constexpr std::chrono::seconds kBucketCheckLimit{10};
// The application icon as the package installs it into the icon theme.
constexpr const char* kAppIcon = "qv-desktop";

// Opens the log for appending. It is private like the rest of the data folder (the page's errors may quote what the
// servers said about the user): a newly created file gets rw------- whatever the umask.
int openFrontendErrorLog(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        return fd;
    }
    if (errno != EEXIST) return -1;
    return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

// The screen-sharing grant is kept sealed in the store; a grant that cannot be read is asked for again.
platform::CaptureGrantStore storedCaptureGrant(const std::shared_ptr<store::Database>& db) {
    return platform::CaptureGrantStore{
        .load =
            [db] {
                auto grant = db->LoadScreenCastGrant();
                if (!grant) {
                    log::out("⚠️ [CAPTURE] The kept screen-sharing grant cannot be read: {}",
                             grant.error().message());
                    return std::optional<std::string>();
                }
                return *grant;
            },
        .save =
            [db](const std::string& token) {
                if (auto saved = db->SaveScreenCastGrant(token); !saved) {
                    log::out("⚠️ [CAPTURE] {}", saved.error().message());
                }
            },
    };
}

}  // namespace

App::App(AppServices services) : services_(std::move(services)) {
    if (!services_.interfaces) services_.interfaces = platform::makeNetworkInterfaces();
    if (!services_.machine) services_.machine = platform::makeMachineInfo();
    gateway_ = gateway::makeGateway(services_.gateway, gatewayLinks());
}

// The gateway reads and fills the session through these; App outlives it, so `this` stays valid.
gateway::GatewayLinks App::gatewayLinks() {
    return gateway::GatewayLinks{
        .db = services_.db,
        .interfaces = services_.interfaces,
        .machine = services_.machine,
        .session =
            {
                .companyUUID = [this] { return companyUUID(); },
                .branchUUID = [this] { return branchUUID(); },
                .setBranchUUID =
                    [this](const std::string& branch) {
                        std::lock_guard lock(mutex_);
                        branchUUID_ = branch;
                    },
            },
        .setProfileUUIDs = [this](const std::string& company, const std::string& branch,
                                  const std::string& employee) { SetProfileUUIDs(company, branch, employee); },
        .deviceSettingsChanged =
            [monitor = services_.monitor](bool captureScreenshot, std::int64_t captureIntervalMinutes) {
                if (monitor) monitor->SetDeviceSettings(captureScreenshot, captureIntervalMinutes);
            },
        .screenshotBaseChanged =
            [screenshotAPI = services_.screenshotAPI](const std::string& baseURL) {
                if (screenshotAPI) screenshotAPI->SetBaseURL(baseURL);
            },
    };
}

std::shared_ptr<App> NewApp(std::shared_ptr<store::Database> db) {
    AppServices services;
    services.screenshotFolder = store::dataFolder() / "screenshots";
    services.frontendErrorLog = store::dataFolder() / kFrontendErrorLog;
    services.db = std::move(db);
    // Before any capture or sync pass can put a file there.
    monitor::removeUnnamedScreenshots(*services.db, services.screenshotFolder);
    services.notifier = platform::makeNotifier();
    services.events = std::make_shared<EventRelay>();
    services.indicator = std::make_shared<MonitoringIndicator>();
    if (auto aws = sync::AWSService::NewAWSService(); aws) {
        services.aws = std::move(*aws);
    } else {
        log::out("⚠️ AWS Service initialization failed: {}", aws.error().message());
    }
    services.screenshotAPI = std::make_shared<sync::ScreenshotAPIClient>(sync::ScreenshotAPIClient::defaultBaseURL());
    auto sources = platform::makeMonitorSources(storedCaptureGrant(services.db));
    services.activityUnavailable = sources.activityUnavailable;
    services.monitor = std::make_shared<monitor::MonitorService>(monitor::MonitorDependencies{
        .db = services.db,
        .screens = std::move(sources.screens),
        .idle = std::move(sources.idle),
        .foreground = std::move(sources.foreground),
        .inputHook = std::move(sources.inputHook),
        .freeSpace = platform::makeFreeSpace(),
        .emit =
            [events = services.events, indicator = services.indicator](const std::string& name,
                                                                       const nlohmann::json& argument) {
                // The indicator follows the capture results that the page is told of.
                if (name == "screenshot:status" && argument.is_string())
                    indicator->screenshotStatus(argument.get<std::string>());
                events->emit(name, nlohmann::ordered_json::array({nlohmann::ordered_json(argument)}));
            },
        .gateChanged = [indicator = services.indicator](const auto& gate) { indicator->gateChanged(gate); },
    });
    sync::SyncOptions syncOptions;
    syncOptions.emit = [events = services.events](const std::string& name, const nlohmann::ordered_json& args) {
        events->emit(name, args);
    };
    // Its start-up clean-up runs here, once per process and before the window is shown.
    services.sync =
        sync::SyncService::NewSyncService(services.db, services.aws, services.screenshotAPI, std::move(syncOptions));
    return std::make_shared<App>(std::move(services));
}

void App::startup(ShellContext& context) {
    {
        std::lock_guard lock(mutex_);
        context_ = &context;
    }
    if (services_.events) services_.events->attach(context);
    if (services_.indicator) services_.indicator->attach(context);
    if (services_.db) {
        restoreProfile();
        restoreAttendanceContext();
        restoreDeviceSettings();
        restoreCommonMode();
    }
    bool verified = false;
    if (services_.aws) {
        if (auto checked = verifyFolderHierarchy(); checked) {
            verified = true;
            log::line("✅ DO Spaces folder hierarchy verified successfully");
        } else {
            log::out("⚠️ Folder hierarchy verification failed: {}", checked.error().message());
        }
    } else {
        log::line("⚠️ AWS service not available - screenshot uploads disabled");
    }
    {
        std::lock_guard lock(mutex_);
        folderVerified_ = verified;
    }
    {
        std::lock_guard lifecycle(lifecycleMutex_);
        if (stopped_) return;
        if (services_.monitor) services_.monitor->Start();
        // The loop lasts until the process ends, or stopForEnd.
        if (services_.sync) services_.sync->Start({});
    }
    if (services_.notifier) {
        (void)services_.notifier->notify("Quorvane", "Application started and monitoring active.", kAppIcon);
    }
}

Status App::verifyFolderHierarchy() {
    if (auto checked = services_.aws->VerifyBucketAccess({}, kBucketCheckLimit); !checked) {
        return checked;
    }
    log::out("✅ Bucket '{}' is accessible", services_.aws->BucketName());
    return {};
}

// The page may set a newer profile or context while start-up restores the stored one: a value set since start
// always wins over the stored ones, which are then left alone. Either setter stops both restores, since the stored
// profile and context may be another person's than the one the page set.
void App::restoreProfile() {
    std::lock_guard restoring(restoreMutex_);
    if (sessionSetSinceStart_) {
        log::line("ℹ️ Session already set since start - stored profile not restored");
        return;
    }
    auto profile = services_.db->LoadProfileUUIDs();
    if (!profile) {
        log::out("⚠️ Failed to load profile UUIDs: {}", profile.error().message());
        return;
    }
    if (!*profile) {
        log::line("ℹ️ No profile UUIDs found in database - login required");
        return;
    }
    handProfileToServices((*profile)->CompanyUUID, (*profile)->BranchUUID, (*profile)->EmployeeUUID);
    log::line("✅ Profile UUIDs restored from database");
}

void App::restoreAttendanceContext() {
    std::lock_guard restoring(restoreMutex_);
    if (sessionSetSinceStart_) {
        log::line("ℹ️ Session already set since start - stored context not restored");
        return;
    }
    auto context = services_.db->LoadAttendanceContext();
    if (!context) {
        log::out("⚠️ Failed to load attendance context: {}", context.error().message());
        return;
    }
    if (!*context) {
        log::line("ℹ️ No attendance context found - screenshots will be captured but not synced to backend");
        return;
    }
    if (services_.monitor) services_.monitor->SetDayIdentifier((*context)->DayIdentifier);
    if (services_.sync) {
        services_.sync->SetAttendanceContext((*context)->AccessToken, (*context)->DeviceUUID, (*context)->DayIdentifier,
                                             (*context)->RefreshToken);
    }
    log::line("✅ Attendance context restored from database");
}

void App::restoreDeviceSettings() {
    auto settings = services_.db->LoadDeviceSettings();
    if (!settings) {
        log::out("⚠️ Failed to load device settings: {}", settings.error().message());
        return;
    }
    if (services_.monitor) services_.monitor->SetDeviceSettings(settings->CaptureScreenshot, settings->CaptureInterval);
}

void App::restoreCommonMode() {
    auto enabled = services_.db->LoadCommonMode();
    if (!enabled) {
        log::out("⚠️ Failed to load common mode state: {}", enabled.error().message());
        return;
    }
    {
        std::lock_guard lock(mutex_);
        isCommonMode_ = *enabled;
    }
    if (services_.monitor) services_.monitor->SetCommonMode(*enabled);
}

bool App::beforeClose(ShellContext& context) {
    if (quitting_) return false;
    context.emit("close:confirmation", nlohmann::ordered_json::array({nullptr}));
    return true;
}

void App::stopForEnd() {
    {
        std::lock_guard lifecycle(lifecycleMutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    quitting_ = true;
    log::line("🛑 Stopping capture and sync before the end");
    if (services_.sync) services_.sync->Stop();
    if (services_.monitor) services_.monitor->Stop();
    if (services_.db) services_.db->Close();
    log::line("✅ [DB] Store closed");
}

ShellContext* App::context() const {
    std::lock_guard lock(mutex_);
    return context_;
}

void App::QuitApp() {
    quitting_ = true;
    // A pass may be waiting on the network or a retry: it ends now, so the process ends without waiting for it.
    if (services_.sync) services_.sync->RequestStop();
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
    const int fd = openFrontendErrorLog(services_.frontendErrorLog);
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

std::string App::employeeUUID() const {
    std::lock_guard lock(mutex_);
    return employeeUUID_;
}

std::string App::branchUUID() const {
    std::lock_guard lock(mutex_);
    return branchUUID_;
}

}  // namespace qv
