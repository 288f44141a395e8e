// The user's Internet settings as Windows keeps them for WinHTTP and WinINet: the binary value
// DefaultConnectionSettings under Internet Settings\Connections (version, counter, flags, then the proxy list, the
// bypass list and the PAC address, each as a length and its bytes). Wine's WinHTTP reads this value alone; the older
// ProxyEnable, ProxyServer and ProxyOverride values beside it are not read.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "gateway/system_proxy_settings.h"

namespace qv::test {
namespace {

constexpr const wchar_t* kConnections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
constexpr std::uint32_t kVersion = 0x46;
constexpr std::uint32_t kDirect = 0x1;
constexpr std::uint32_t kUseProxy = 0x2;
constexpr std::uint32_t kUseScript = 0x4;

void appendNumber(std::vector<BYTE>& blob, std::uint32_t number) {
    for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<BYTE>(number >> shift));
}

void appendText(std::vector<BYTE>& blob, const std::string& text) {
    appendNumber(blob, static_cast<std::uint32_t>(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
}

std::vector<BYTE> settingsBlob(std::uint32_t flags, const std::string& proxy, const std::string& bypass,
                               const std::string& script) {
    std::vector<BYTE> blob;
    appendNumber(blob, kVersion);
    appendNumber(blob, 1);
    appendNumber(blob, flags);
    appendText(blob, proxy);
    appendText(blob, bypass);
    appendText(blob, script);
    blob.resize(blob.size() + 32);  // the fields of later versions, left empty
    return blob;
}

}  // namespace

struct ScopedSystemProxy::Saved {
    HKEY key = nullptr;
    std::optional<std::vector<BYTE>> previous;
};

ScopedSystemProxy::ScopedSystemProxy(const std::string& proxy, const std::string& bypass)
    : ScopedSystemProxy(settingsBlob(kDirect | kUseProxy, proxy, bypass, "")) {}

ScopedSystemProxy::ScopedSystemProxy(const Script& script)
    : ScopedSystemProxy(settingsBlob(kDirect | kUseScript, "", "", script.url)) {}

ScopedSystemProxy::ScopedSystemProxy(const std::vector<unsigned char>& blob) : saved_(std::make_unique<Saved>()) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &saved_->key, nullptr) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot open the Internet settings' connections key";
        return;
    }
    DWORD size = 0;
    if (RegQueryValueExW(saved_->key, kValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        saved_->previous.emplace(size);
        RegQueryValueExW(saved_->key, kValue, nullptr, nullptr, saved_->previous->data(), &size);
    }
    if (RegSetValueExW(saved_->key, kValue, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())) !=
        ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot write the Internet settings";
    }
}

ScopedSystemProxy::~ScopedSystemProxy() {
    if (saved_->key == nullptr) return;
    if (saved_->previous) {
        RegSetValueExW(saved_->key, kValue, 0, REG_BINARY, saved_->previous->data(),
                       static_cast<DWORD>(saved_->previous->size()));
    } else {
        RegDeleteValueW(saved_->key, kValue);
    }
    RegCloseKey(saved_->key);
}

}  // namespace qv::test
