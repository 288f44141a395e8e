#include "gateway/device_identity.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace qv::gateway {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Adapters of hypervisors, containers, VPNs and bridges: their addresses change or repeat across machines.
bool isVirtual(const std::string& name) {
    static constexpr std::array<std::string_view, 7> kVirtualParts = {"veth", "docker", "vbox",     "vmnet",
                                                                      "tun",  "tap",    "vethernet"};
    const std::string lower = lowerCase(name);
    return lower.starts_with("br-") || std::any_of(kVirtualParts.begin(), kVirtualParts.end(),
                                                   [&](auto part) { return lower.find(part) != std::string::npos; });
}

}  // namespace

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

Result<std::string> deviceCodeFrom(const std::vector<platform::NetworkInterface>& interfaces) {
    for (const auto& candidate : interfaces) {
        if (isVirtual(candidate.name) || !candidate.up || candidate.loopback || candidate.hardwareAddress.empty()) {
            continue;
        }
        std::string code;
        for (const std::uint8_t byte : candidate.hardwareAddress) {
            if (!code.empty()) code += '-';
            code += fmt::format("{:02X}", byte);
        }
        return code;
    }
    return Error("no valid network interface found");
}

std::string computerName(const std::optional<std::string>& hostName, const std::optional<std::string>& model,
                         const std::string& osText) {
    const std::string base = hostName ? *hostName : osText + " Device";
    if (model && !model->empty() && *model != base) return base + " " + *model;
    return base;
}

std::string osLabel(const std::string& osText) {
    std::string label = upperCase(osText);
    static constexpr std::string_view kDarwin = "DARWIN";
    for (auto at = label.find(kDarwin); at != std::string::npos; at = label.find(kDarwin, at + 3)) {
        label.replace(at, kDarwin.size(), "MAC");
    }
    return label;
}

std::string kioskDeviceName(const std::string& givenName, const std::string& computer, const std::string& label) {
    if (computer.empty() || upperCase(givenName).find(upperCase(computer)) != std::string::npos) return givenName;
    return fmt::format("{} - {} ({})", givenName, computer, label);
}

}  // namespace qv::gateway
