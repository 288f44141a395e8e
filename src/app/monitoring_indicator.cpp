#include "app/monitoring_indicator.h"

namespace qv {

IndicatorView indicatorView(bool gateOpen, bool lastCaptureFailed, const std::string& reason) {
    if (!gateOpen) {
        return {IndicatorView::Level::NotMonitoring, "qv-desktop-idle", "Quorvane: not monitoring - " + reason};
    }
    if (lastCaptureFailed) {
        return {IndicatorView::Level::Failed, "qv-desktop-failed",
                "Quorvane: monitoring active - the last screenshot failed"};
    }
    return {IndicatorView::Level::Monitoring, "qv-desktop-monitoring",
            "Quorvane: monitoring active - screenshots are being taken"};
}

void MonitoringIndicator::attach(ShellContext& context) {
    std::lock_guard lock(mutex_);
    context_ = &context;
    anyShown_ = false;
    showLocked();
}

void MonitoringIndicator::gateChanged(const monitor::CaptureGate& gate) {
    std::lock_guard lock(mutex_);
    gateOpen_ = gate.open;
    reason_ = gate.reason;
    showLocked();
}

void MonitoringIndicator::screenshotStatus(const std::string& status) {
    std::lock_guard lock(mutex_);
    lastCaptureFailed_ = status == "Failed";
    showLocked();
}

// Under the lock, so that views reach the shell in the order of the changes.
void MonitoringIndicator::showLocked() {
    if (context_ == nullptr) return;
    IndicatorView view = indicatorView(gateOpen_, lastCaptureFailed_, reason_);
    if (anyShown_ && view == shown_) return;
    shown_ = view;
    anyShown_ = true;
    context_->showIndicator(view);
}

}  // namespace qv
