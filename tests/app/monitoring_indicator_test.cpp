#include "app/monitoring_indicator.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

class ViewRecorder : public ShellContext {
public:
    void emit(std::string_view, nlohmann::ordered_json) override {}
    void quit() override {}
    void minimize() override {}
    void show() override {}
    void showIndicator(const IndicatorView& view) override { views.push_back(view); }
    std::vector<IndicatorView> views;
};

monitor::CaptureGate openGate() { return {.open = true}; }
monitor::CaptureGate closedGate(std::string reason) { return {.open = false, .reason = std::move(reason)}; }

using Level = IndicatorView::Level;

TEST(MonitoringIndicator, FollowsTheGateAndTheLastScreenshotStatusFromAttachOn) {
    MonitoringIndicator indicator;
    ViewRecorder shell;
    // Before the shell exists nothing is shown, but the state is kept.
    indicator.gateChanged(closedGate("this PC is a branch kiosk"));
    indicator.attach(shell);
    ASSERT_EQ(shell.views.size(), 1u);
    EXPECT_EQ(shell.views.back(), (IndicatorView{Level::NotMonitoring, "qv-desktop-idle",
                                                 "Quorvane: not monitoring - this PC is a branch kiosk"}));

    struct Step {
        std::function<void()> change;
        Level level;
        std::string icon;
        std::string text;
    };
    for (const auto& step : std::vector<Step>{
             {[&] { indicator.gateChanged(openGate()); }, Level::Monitoring, "qv-desktop-monitoring",
              "Quorvane: monitoring active - screenshots are being taken"},
             {[&] { indicator.screenshotStatus("Failed"); }, Level::Failed, "qv-desktop-failed",
              "Quorvane: monitoring active - the last screenshot failed"},
             // A failure is remembered while the gate is closed, until a capture says otherwise.
             {[&] { indicator.gateChanged(closedGate("the attendance status is 'On Break'")); }, Level::NotMonitoring,
              "qv-desktop-idle", "Quorvane: not monitoring - the attendance status is 'On Break'"},
             {[&] { indicator.gateChanged(openGate()); }, Level::Failed, "qv-desktop-failed",
              "Quorvane: monitoring active - the last screenshot failed"},
             {[&] { indicator.screenshotStatus("Active"); }, Level::Monitoring, "qv-desktop-monitoring",
              "Quorvane: monitoring active - screenshots are being taken"},
         }) {
        step.change();
        EXPECT_EQ(shell.views.back(), (IndicatorView{step.level, step.icon, step.text})) << step.text;
    }
}

TEST(MonitoringIndicator, ShowsAViewOnlyWhenItChanges) {
    MonitoringIndicator indicator;
    ViewRecorder shell;
    indicator.attach(shell);
    indicator.gateChanged(openGate());
    indicator.gateChanged(openGate());
    indicator.screenshotStatus("Active");
    EXPECT_EQ(shell.views.size(), 2u);
}

}  // namespace
}  // namespace qv
