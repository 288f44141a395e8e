// Windows notifications are not shown in this build: a toast or a notification-area balloon needs a window of the
// app (the WebView2 build's). The reminder stays in the console line the caller writes.
#include "platform/notifier.h"

namespace qv::platform {
namespace {

class NoNotifier final : public Notifier {
public:
    Status notify(const std::string&, const std::string&, const std::string&) override {
        return Error("desktop notifications need the window build on Windows");
    }
};

}  // namespace

std::unique_ptr<Notifier> makeNotifier() { return std::make_unique<NoNotifier>(); }

}  // namespace qv::platform
