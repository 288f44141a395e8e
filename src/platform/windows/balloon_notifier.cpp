// Notifications as balloons of the program's notification-area icon; the icon is the window's, which hands over
// the way to show them (platform/windows/balloons.h). The icon argument is not used: the balloon shows the app's.
#include <mutex>

#include "platform/notifier.h"
#include "platform/windows/balloons.h"

namespace qv::platform {
namespace {

std::mutex gMutex;
BalloonShower gShower;

class BalloonNotifier final : public Notifier {
public:
    Status notify(const std::string& title, const std::string& message, const std::string&) override {
        BalloonShower shower;
        {
            std::lock_guard lock(gMutex);
            shower = gShower;
        }
        if (!shower) return Error("no notification-area icon to show the notification from (no window)");
        if (!shower(title, message)) return Error("the notification area did not take the notification");
        return {};
    }
};

}  // namespace

void setBalloonShower(BalloonShower shower) {
    std::lock_guard lock(gMutex);
    gShower = std::move(shower);
}

std::unique_ptr<Notifier> makeNotifier() { return std::make_unique<BalloonNotifier>(); }

}  // namespace qv::platform
