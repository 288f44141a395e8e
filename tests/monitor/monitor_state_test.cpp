#include <gtest/gtest.h>

#include "monitor/monitor_fixture.h"

namespace qv::test {
namespace {

using Monitor = monitor::MonitorService;

TEST_F(MonitorTest, SettersPrintTheirLinesAndKeepTheState) {
    struct Case {
        std::string name;
        std::function<void(Monitor&)> before;  // not part of the printed output
        std::function<void(Monitor&)> act;
        std::string output;
        std::string status;
        bool hasDay;
    };
    const auto nothing = [](Monitor&) {};
    const auto olderDay = [](Monitor& m) { m.SetDayIdentifier("older"); };
    const std::string longDay = "0123456789abcdefghij0123456789abcdef";
    for (const auto& c : std::vector<Case>{
             {"working with day", nothing, [&](Monitor& m) { m.SetAttendanceStatus("Working", longDay); },
              "✅ [MONITOR] Attendance status 'Working', Day ID set (0123456789abcdefghij) - Screenshot capture "
              "active\n",
              "Working", true},
             {"active with short day", nothing, [](Monitor& m) { m.SetAttendanceStatus("Active", "d-12345"); },
              "✅ [MONITOR] Attendance status 'Active', Day ID set (d-12345) - Screenshot capture active\n", "Active",
              true},
             {"working without day drops the older day silently", olderDay,
              [](Monitor& m) { m.SetAttendanceStatus("Working", ""); }, "", "Working", false},
             {"lower case is not working", olderDay, [](Monitor& m) { m.SetAttendanceStatus("working", "day"); },
              "⏸️ [MONITOR] Attendance status 'working' - Screenshot capture paused/disabled\n", "working", false},
             {"empty status pauses", olderDay, [](Monitor& m) { m.SetAttendanceStatus("", "day"); },
              "⏸️ [MONITOR] Attendance status '' - Screenshot capture paused/disabled\n", "", false},
             {"day set keeps the status", [](Monitor& m) { m.SetAttendanceStatus("Inactive", "day"); },
              [](Monitor& m) { m.SetDayIdentifier(std::string(36, 'x')); },
              "✅ [MONITOR] Day identifier set: xxxxxxxxxxxxxxxxxxxx - Screenshot capture enabled\n", "Inactive", true},
             {"day cleared", olderDay, [](Monitor& m) { m.SetDayIdentifier(""); },
              "⚠️ [MONITOR] Day identifier cleared - Screenshot capture disabled\n", "", false},
         }) {
        Monitor monitor(monitor::MonitorDependencies{.db = db_});
        printed([&] { c.before(monitor); });
        EXPECT_EQ(printed([&] { c.act(monitor); }), c.output) << c.name;
        EXPECT_EQ(monitor.GetAttendanceStatus(), c.status) << c.name;
        EXPECT_EQ(monitor.HasDayIdentifier(), c.hasDay) << c.name;
    }
}

TEST_F(MonitorTest, DeviceSettingsAndCommonModeAreStoredAsGivenAndPrinted) {
    struct Case {
        bool capture;
        std::int64_t interval;
        std::int64_t effectiveInterval;
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {true, 0, 5, "✅ [MONITOR] Device settings updated - Capture: true, Interval: 0 min\n"},
             {false, -3, 5, "✅ [MONITOR] Device settings updated - Capture: false, Interval: -3 min\n"},
             {true, 1, 1, "✅ [MONITOR] Device settings updated - Capture: true, Interval: 1 min\n"},
             {true, 45, 45, "✅ [MONITOR] Device settings updated - Capture: true, Interval: 45 min\n"},
         }) {
        EXPECT_EQ(printed([&] { monitor().SetDeviceSettings(c.capture, c.interval); }), c.line);
        EXPECT_EQ(monitor().HasCapturePermission(), c.capture) << c.interval;
        EXPECT_EQ(monitor().GetCaptureInterval(), c.effectiveInterval) << c.interval;
    }
    EXPECT_EQ(printed([&] { monitor().SetCommonMode(true); }),
              "✅ [MONITOR] Common mode enabled - Screenshot capture disabled\n");
    EXPECT_TRUE(monitor().IsCommonMode());
    EXPECT_EQ(printed([&] { monitor().SetCommonMode(false); }),
              "✅ [MONITOR] Common mode disabled - Screenshot capture enabled\n");
    EXPECT_FALSE(monitor().IsCommonMode());
}

TEST_F(MonitorTest, EveryChangeTellsTheListenerTheGateAndWhyItIsClosed) {
    std::vector<monitor::CaptureGate> told;
    Monitor monitor(monitor::MonitorDependencies{
        .db = db_, .gateChanged = [&](const monitor::CaptureGate& gate) { told.push_back(gate); }});
    struct Step {
        std::function<void(Monitor&)> act;
        bool open;
        std::string reason;
    };
    printed([&] {
        for (const auto& step : std::vector<Step>{
                 {[](Monitor& m) { m.SetDeviceSettings(true, 5); }, false, "no attendance day is running"},
                 {[](Monitor& m) { m.SetAttendanceStatus("Working", "day-1"); }, false, "no employee is signed in"},
                 {[](Monitor& m) { m.SetProfileUUIDs("company", "branch", "employee"); }, true, ""},
                 {[](Monitor& m) { m.SetAttendanceStatus("On Break", ""); }, false,
                  "the attendance status is 'On Break'"},
                 {[](Monitor& m) { m.SetAttendanceStatus("Active", "day-1"); }, true, ""},
                 {[](Monitor& m) { m.SetDeviceSettings(false, 5); }, false, "screenshots are turned off for this PC"},
                 {[](Monitor& m) { m.SetDeviceSettings(true, 5); }, true, ""},
                 {[](Monitor& m) { m.SetCommonMode(true); }, false, "this PC is a branch kiosk"},
                 {[](Monitor& m) { m.SetCommonMode(false); }, true, ""},
                 {[](Monitor& m) { m.SetProfileUUIDs("", "", ""); }, false, "no employee is signed in"},
                 {[](Monitor& m) { m.SetProfileUUIDs("company", "branch", ""); }, false, "no employee is signed in"},
                 {[](Monitor& m) { m.SetProfileUUIDs("company", "branch", "employee"); }, true, ""},
                 {[](Monitor& m) { m.SetDayIdentifier(""); }, false, "no attendance day is running"},
             }) {
            const auto before = told.size();
            step.act(monitor);
            ASSERT_EQ(told.size(), before + 1);
            EXPECT_EQ(told.back().open, step.open) << step.reason;
            EXPECT_EQ(told.back().reason, step.reason);
        }
    });
}

TEST_F(MonitorTest, FreshMonitorStartsWithCaptureOffAndTheDefaultInterval) {
    EXPECT_FALSE(monitor().HasCapturePermission());
    EXPECT_EQ(monitor().GetCaptureInterval(), 5);
    EXPECT_FALSE(monitor().IsCommonMode());
    EXPECT_FALSE(monitor().HasDayIdentifier());
    EXPECT_EQ(monitor().GetAttendanceStatus(), "");
}

TEST_F(MonitorTest, GateChecksInOrderAndSkipsWithItsLineAndStatus) {
    struct Case {
        std::string name;
        std::function<void(Monitor&)> setUp;
        std::string line;  // empty: the gate lets the capture begin
        std::string status;
    };
    const auto allowed = [](Monitor& m) { m.SetDeviceSettings(true, 5); };
    for (const auto& c : std::vector<Case>{
             {"common mode first",
              [&](Monitor& m) {
                  allowed(m);
                  m.SetAttendanceStatus("Working", "day");
                  m.SetCommonMode(true);
              },
              "⏭️ [CAPTURE] Skipping screenshot - common mode active", "Disabled"},
             {"common mode beats a missing day",
              [&](Monitor& m) {
                  m.SetAttendanceStatus("Inactive", "");
                  m.SetCommonMode(true);
              },
              "⏭️ [CAPTURE] Skipping screenshot - common mode active", "Disabled"},
             {"no day", allowed, "⏭️ [CAPTURE] Skipping screenshot - no active attendance (day_identifier not set)",
              "Disabled"},
             {"inactive with a day clears it",
              [&](Monitor& m) {
                  allowed(m);
                  m.SetAttendanceStatus("Inactive", "day");
              },
              "⏭️ [CAPTURE] Skipping screenshot - no active attendance (day_identifier not set)", "Disabled"},
             {"lower-case working",
              [&](Monitor& m) {
                  allowed(m);
                  m.SetAttendanceStatus("working", "day");
              },
              "⏭️ [CAPTURE] Skipping screenshot - no active attendance (day_identifier not set)", "Disabled"},
             {"inactive then a day",
              [&](Monitor& m) {
                  allowed(m);
                  m.SetAttendanceStatus("Inactive", "day");
                  m.SetDayIdentifier("day");
              },
              "⏭️ [CAPTURE] Skipping screenshot - user status is 'Inactive'", "Disabled (Inactive)"},
             {"no permission",
              [](Monitor& m) {
                  m.SetAttendanceStatus("Working", "day");
                  m.SetDeviceSettings(false, 5);
              },
              "⏭️ [CAPTURE] Skipping screenshot - device does not have capture permission", "Disabled"},
             {"no profile",
              [&](Monitor& m) {
                  allowed(m);
                  m.SetAttendanceStatus("Active", "day");
                  m.SetProfileUUIDs("", "", "");
              },
              "⏭️ [CAPTURE] Skipping screenshot - no signed-in employee (profile not set)", "Disabled"},
             {"permission comes before the profile",
              [](Monitor& m) {
                  m.SetAttendanceStatus("Working", "day");
                  m.SetDeviceSettings(false, 5);
                  m.SetProfileUUIDs("", "", "");
              },
              "⏭️ [CAPTURE] Skipping screenshot - device does not have capture permission", "Disabled"},
             {"restored day with empty status",
              [&](Monitor& m) {
                  allowed(m);
                  m.SetDayIdentifier("day");
              },
              "", ""},
             {"active",
              [&](Monitor& m) {
                  allowed(m);
                  m.SetAttendanceStatus("Active", "day");
              },
              "", ""},
         }) {
        Monitor& m = monitor();
        printed([&] {
            m.SetCommonMode(false);
            m.SetAttendanceStatus("", "");
            m.SetProfileUUIDs("company", "branch", "employee");
            c.setUp(m);
        });
        takeEvents();
        const std::string output = printed([&] { m.CaptureActivity(); });
        if (c.line.empty()) {
            // No display in this fixture: the capture begins, then fails.
            EXPECT_TRUE(output.starts_with("📸 [CAPTURE] Screenshot capture started at 2026-03-05 08:15:02\n"))
                << c.name << ": " << output;
            EXPECT_EQ(takeEvents(),
                      (std::vector<std::string>{R"(screenshot:capturing true)", R"(screenshot:status "Failed")",
                                                R"(screenshot:capturing false)"}))
                << c.name;
        } else {
            EXPECT_EQ(output, c.line + "\n") << c.name;
            EXPECT_EQ(takeEvents(), std::vector<std::string>{"screenshot:status \"" + c.status + "\""}) << c.name;
        }
    }
}

}  // namespace
}  // namespace qv::test
