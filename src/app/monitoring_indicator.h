// Keeps the indicator in step with monitoring: the capture gate (attendance day, status, kiosk, the PC's capture
// setting) and the last screenshot status, shown through the shell's context once `startup` has one.
#pragma once

#include <mutex>
#include <string>

#include "app/indicator_view.h"
#include "app/shell_context.h"
#include "monitor/monitor_service.h"

namespace qv {

// The view for a gate and whether the last capture failed; `reason` says why a closed gate is closed.
IndicatorView indicatorView(bool gateOpen, bool lastCaptureFailed, const std::string& reason);

class MonitoringIndicator {
public:
    // Shows the current view at once, then every change.
    void attach(ShellContext& context);
    void gateChanged(const monitor::CaptureGate& gate);
    // A "screenshot:status" value: "Failed" marks the last capture failed until the next status says otherwise.
    void screenshotStatus(const std::string& status);

private:
    void showLocked();

    std::mutex mutex_;
    ShellContext* context_ = nullptr;
    bool gateOpen_ = false;
    std::string reason_ = "no attendance day is running";
    bool lastCaptureFailed_ = false;
    IndicatorView shown_;
    bool anyShown_ = false;
};

}  // namespace qv
