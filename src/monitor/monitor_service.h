// The activity monitor: attendance state and the capture gate, input counting and window sampling, and the capture
// loop that turns each interval into screenshots and one activity row.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "monitor/timing.h"
#include "platform/foreground_window.h"
#include "platform/free_space.h"
#include "platform/idle_time.h"
#include "platform/input_hook.h"
#include "platform/screen_source.h"
#include "store/database.h"

namespace qv::monitor {

// Sends one named event with its single argument to the front end.
using EventEmitter = std::function<void(const std::string& name, const nlohmann::json& argument)>;

// Stands for a foreground title that is empty or cannot be read.
inline constexpr std::string_view kUnavailableTitle = "[Dev Mode - Window Title Unavailable]";

inline constexpr std::uint64_t kMebibyte = 1024 * 1024;

// Below this much free space on the data folder's file system, capture pauses: QV_DISK_FLOOR_MB (MiB) when set,
// else 500 MiB.
std::uint64_t diskFloorInForce();

// The two statuses that mean the attendance day is running; compared exactly.
bool isWorkingStatus(std::string_view status);

// Whether captures may run now; when not, why: as the capture loop prints it, as the page shows it, and in words for
// the people being monitored.
struct CaptureGate {
    bool open = false;
    std::string skipLine{};
    std::string pageStatus{};
    std::string reason{};
};

struct MonitorDependencies {
    std::shared_ptr<store::Database> db{};
    std::shared_ptr<platform::ScreenSource> screens{};
    std::shared_ptr<platform::IdleTimeSource> idle{};
    std::shared_ptr<platform::ForegroundWindow> foreground{};
    std::shared_ptr<platform::InputHook> inputHook{};
    std::shared_ptr<Clock> clock = systemClock();
    std::shared_ptr<Sleeper> sleeper = systemSleeper();
    std::shared_ptr<RandomSource> random = processRandom();
    // Asked before each capture; none: the disk is not checked.
    std::shared_ptr<platform::FreeSpace> freeSpace{};
    std::uint64_t diskFloorBytes = diskFloorInForce();
    EventEmitter emit = [](const std::string&, const nlohmann::json&) {};
    // Told the gate after every change of what it depends on.
    std::function<void(const CaptureGate&)> gateChanged = [](const CaptureGate&) {};
};

class MonitorService {
public:
    explicit MonitorService(MonitorDependencies dependencies);
    // Ends the background tasks and waits for them.
    ~MonitorService();
    MonitorService(const MonitorService&) = delete;
    MonitorService& operator=(const MonitorService&) = delete;

    void SetAttendanceStatus(const std::string& status, const std::string& dayIdentifier);
    std::string GetAttendanceStatus();
    void SetDayIdentifier(const std::string& dayIdentifier);
    bool HasDayIdentifier();
    void SetDeviceSettings(bool captureScreenshot, std::int64_t captureIntervalMinutes);
    bool HasCapturePermission();
    // Minutes as stored (the server's value); 5 when it is not positive. The capture loop waits at most a day.
    std::int64_t GetCaptureInterval();
    void SetCommonMode(bool enabled);
    bool IsCommonMode();
    // The signed-in employee, stamped on every row so that it is only ever synced under that employee. Another
    // employee ends the period: the counts and the usage gathered so far are dropped, never put on their rows.
    void SetProfileUUIDs(const std::string& company, const std::string& branch, const std::string& employee);
    // True when company, branch and employee are all known: a row always has an owner.
    bool HasProfile();
    // The attendance gate, closed too while no screen can be captured at all (what the indicator shows).
    CaptureGate captureGate();
    // Why the screens cannot be captured at all (the user refused, the system offers no way); empty while they can.
    std::string screenCaptureUnavailable();

    // Starts the input counter, the application sampler and the capture loop, each on a thread of its own. Only the
    // first call starts anything.
    void Start();
    // Requests the end of the background tasks and waits for them; a capture in progress finishes first.
    void Stop();

    struct InputCounts {
        std::int64_t mouseClicks = 0;
        std::int64_t keyPresses = 0;
    };
    // The presses counted since the last capture.
    InputCounts inputCounts();

    // One scheduled capture attempt: the gate, the displays, the row.
    void CaptureActivity();

    // The bodies of the three background tasks, each returning when `stop` is requested.
    void startHook(std::stop_token stop);
    void trackApps(std::stop_token stop);
    void captureLoop(std::stop_token stop);

private:
    struct PeriodTotals {
        std::uint64_t period = 0;
        std::string dayIdentifier;
        std::string companyUUID;
        std::string branchUUID;
        std::string employeeUUID;
        std::int64_t mouseClicks = 0;
        std::int64_t keyPresses = 0;
        std::map<std::string, std::int64_t> appUsage;
    };

    // The gate of attendance, kiosk, permission, employee and disk.
    CaptureGate attendanceGate();
    // Prints and emits why the attempt is skipped; true when the capture may go on.
    bool passesCaptureGate();
    // Notes whether the screens can be captured at all, with one line and a new gate at each change; false when not.
    bool screensAvailable(int displayCount);
    // Pauses capture while the data folder's file system has less room than the floor, and resumes it when there
    // is room again, with one console line and a new gate at each change. Nothing is deleted to make room.
    void checkDiskRoom();
    // The skip of an attempt whose day or employee ended after the gate let it through: the gate says why.
    void skipEndedPeriod();
    // Takes the counts and the usage of the period that ends now, leaving them empty, with the day and the employee
    // they belong to; nothing (and nothing taken) when the day or the employee has ended since the gate was passed.
    std::optional<PeriodTotals> takePeriodTotals();
    // Credits the totals of a capture that left no row to the running period, when it is still the same person's
    // and day's; else they are dropped with their period.
    void returnPeriodTotals(const PeriodTotals& totals);
    // The caller holds mu_.
    bool profileCompleteLocked() const;
    // Drops the counts and the usage; the caller holds mu_.
    void endPeriodLocked();
    // Captures every display into a file; the paths saved, in display order.
    std::vector<std::string> captureDisplays(int displayCount);
    std::string foregroundTitle();
    // One tick of the application sampler: two more seconds for the foreground title while a day is set.
    void sampleForegroundWindow();
    void countInputEvents(const std::vector<std::uint8_t>& types);

    MonitorDependencies deps_;
    std::vector<std::jthread> tasks_;

    std::mutex mu_;
    std::int64_t mouseCount_ = 0;
    std::int64_t keyCount_ = 0;
    std::map<std::string, std::int64_t> appUsageMap_;
    std::string dayIdentifier_;
    std::string companyUUID_;
    std::string branchUUID_;
    std::string employeeUUID_;
    // Counts the ends of periods, so that a title read before one is not credited after it.
    std::uint64_t periodNumber_ = 0;
    bool captureScreenshot_ = false;
    std::int64_t captureInterval_ = 0;
    bool commonMode_ = false;
    std::string attendanceStatus_;
    bool diskLow_ = false;
    std::string screensUnavailable_;
};

}  // namespace qv::monitor
