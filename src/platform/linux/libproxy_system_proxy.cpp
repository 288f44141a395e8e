// The desktop's proxy settings through libproxy: GNOME's and KDE's settings (through its plugins for them), PAC
// scripts and automatic detection, and the environment (http_proxy, no_proxy, …) where no desktop says anything.
#include <proxy.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/system_proxy.h"

namespace qv::platform {
namespace {

struct ProxyListDeleter {
    void operator()(char** proxies) const { px_proxy_factory_free_proxies(proxies); }
};

// One factory for the process (it loads libproxy's modules and caches PAC scripts); its lookups are thread-safe. Never
// freed: a lookup still waiting for a PAC script at exit may use it.
pxProxyFactory* factory() {
    static pxProxyFactory* shared = px_proxy_factory_new();
    return shared;
}

// A proxy of libproxy's answer as libcurl takes it; "" for a direct connection, none for a kind libcurl lacks.
std::optional<std::string> asCurlProxy(std::string_view proxy) {
    if (proxy.starts_with("direct://")) return "";
    // libproxy's plain "socks" is SOCKS version 5, as in GNOME's settings.
    if (proxy.starts_with("socks://")) return "socks5://" + std::string(proxy.substr(8));
    static constexpr std::array kUsable = {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"};
    for (const std::string_view scheme : kUsable) {
        if (proxy.starts_with(scheme)) return std::string(proxy);
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> systemProxyFor(const ProxyTarget& target) {
    pxProxyFactory* shared = factory();
    if (shared == nullptr) return Error("cannot start libproxy");
    const std::unique_ptr<char*, ProxyListDeleter> proxies(px_proxy_factory_get_proxies(shared, target.url.c_str()));
    if (!proxies) return Error("libproxy found no proxy settings for \"" + target.url + "\"");
    // The list is in the order to try; the first that libcurl can speak to is taken.
    for (char** proxy = proxies.get(); *proxy != nullptr; ++proxy) {
        if (auto usable = asCurlProxy(*proxy)) return std::move(*usable);
    }
    return Error("libproxy named no proxy that can be used for \"" + target.url + "\"");
}

}  // namespace qv::platform
