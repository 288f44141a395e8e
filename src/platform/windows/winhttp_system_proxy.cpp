// The user's Internet settings as WinHTTP reads them (the same ones Edge, Chrome and the WebView2 follow): automatic
// detection and a PAC script first, then the static proxy list with its bypass list.
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <optional>

#include "platform/proxy_lists.h"
#include "platform/system_proxy.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

using windows_impl::toUtf8;
using windows_impl::toWide;

// WinHTTP hands its texts over in memory the caller frees with GlobalFree.
std::string takeText(LPWSTR text) {
    if (text == nullptr) return "";
    std::string utf8 = toUtf8(text);
    GlobalFree(text);
    return utf8;
}

struct UserSettings {
    bool autoDetect = false;
    std::string autoConfigUrl;
    std::string proxy;
    std::string bypass;
};

Result<UserSettings> readUserSettings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return Error("cannot read the user's proxy settings: " + windows_impl::lastErrorText());
    }
    return UserSettings{.autoDetect = config.fAutoDetect != FALSE,
                        .autoConfigUrl = takeText(config.lpszAutoConfigUrl),
                        .proxy = takeText(config.lpszProxy),
                        .bypass = takeText(config.lpszProxyBypass)};
}

struct SessionCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};

// Each step of fetching a PAC script may take this long. Windows honours it; Wine does not, which is why the caller
// bounds its wait on its own.
constexpr int kScriptStepMilliseconds = 5000;

// The choice of a PAC script (the configured one, or the one automatic detection finds); none when there is no
// script or it cannot be had, which sends Windows' own clients to the static settings.
std::optional<std::string> proxyFromScript(const ProxyTarget& target, const UserSettings& settings) {
    const std::unique_ptr<void, SessionCloser> session(
        WinHttpOpen(L"Quorvane", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return std::nullopt;
    WinHttpSetTimeouts(session.get(), kScriptStepMilliseconds, kScriptStepMilliseconds, kScriptStepMilliseconds,
                       kScriptStepMilliseconds);
    const std::wstring scriptUrl = toWide(settings.autoConfigUrl);
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (settings.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!scriptUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session.get(), toWide(target.url).c_str(), &options, &info)) return std::nullopt;
    const std::string proxies = takeText(info.lpszProxy);
    const std::string bypass = takeText(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || bypassesHost(bypass, target.host, target.port)) {
        return "";
    }
    return proxyForScheme(proxies, target.scheme);
}

}  // namespace

Result<std::string> systemProxyFor(const ProxyTarget& target) {
    auto settings = readUserSettings();
    if (!settings) return settings.error();
    if (settings->autoDetect || !settings->autoConfigUrl.empty()) {
        if (auto chosen = proxyFromScript(target, *settings)) return std::move(*chosen);
    }
    if (settings->proxy.empty() || bypassesHost(settings->bypass, target.host, target.port)) return std::string();
    return proxyForScheme(settings->proxy, target.scheme);
}

}  // namespace qv::platform
