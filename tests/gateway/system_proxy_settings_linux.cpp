// libproxy's environment module: where no desktop settings exist (no GNOME or KDE session here), libproxy takes the
// proxy from HTTP_PROXY and the hosts to bypass from NO_PROXY. libcurl reads neither name for http URLs (it takes
// http_proxy in lower case only, and NO_PROXY only matters once a proxy is in use), so a request that reaches the
// proxy got it from libproxy.
#include <optional>
#include <vector>

#include "gateway/system_proxy_settings.h"
#include "support/temp_home.h"

namespace qv::test {

struct ScopedSystemProxy::Saved {
    std::vector<std::unique_ptr<ScopedEnv>> variables;
};

ScopedSystemProxy::ScopedSystemProxy(const std::string& proxy, const std::string& bypass)
    : saved_(std::make_unique<Saved>()) {
    saved_->variables.push_back(std::make_unique<ScopedEnv>("HTTP_PROXY", "http://" + proxy));
    saved_->variables.push_back(
        std::make_unique<ScopedEnv>("NO_PROXY", bypass.empty() ? std::nullopt : std::optional<std::string>(bypass)));
}

ScopedSystemProxy::~ScopedSystemProxy() = default;

}  // namespace qv::test
