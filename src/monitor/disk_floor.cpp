// The disk floor: capture pauses while the data folder's file system runs out of room, so that screenshots never
// fill the disk the user works on, and resumes on its own when there is room again.
#include <cmath>

#include "core/log.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "monitor/monitor_service.h"

namespace qv::monitor {
namespace {

constexpr double kDefaultDiskFloorMebibytes = 500;

}  // namespace

std::uint64_t diskFloorInForce() {
    const double mebibytes = settings::positiveNumber("QV_DISK_FLOOR_MB").value_or(kDefaultDiskFloorMebibytes);
    return static_cast<std::uint64_t>(std::llround(mebibytes * static_cast<double>(kMebibyte)));
}

void MonitorService::checkDiskRoom() {
    if (!deps_.freeSpace) return;
    const auto folder = store::dataFolder();
    auto available = deps_.freeSpace->availableBytes(folder);
    // Not knowing is no reason to stop monitoring: the capture itself reports a disk that is really full.
    if (!available) return;
    const bool low = *available < deps_.diskFloorBytes;
    {
        std::lock_guard lock(mu_);
        if (low == diskLow_) return;
        diskLow_ = low;
    }
    if (low) {
        log::out("⏸️ [CAPTURE] Capture paused: {} MB free on the disk of {}, below the floor of {} MB",
                 *available / kMebibyte, pathText(folder), deps_.diskFloorBytes / kMebibyte);
    } else {
        log::out("▶️ [CAPTURE] Capture resumed: {} MB free on the disk of {}", *available / kMebibyte,
                 pathText(folder));
    }
    deps_.gateChanged(captureGate());
}

}  // namespace qv::monitor
