// What the notification-area indicator shows: whether the PC is being monitored, as an icon of the installed theme
// and a sentence for the tooltip.
#pragma once

#include <string>

namespace qv {

struct IndicatorView {
    enum class Level { NotMonitoring, Monitoring, Failed };
    Level level = Level::NotMonitoring;
    std::string iconName;
    std::string text;

    bool operator==(const IndicatorView&) const = default;
};

}  // namespace qv
