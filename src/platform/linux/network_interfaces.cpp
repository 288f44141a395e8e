// Linux: getifaddrs lists every interface once with an AF_PACKET entry that carries its index, flags and link-layer
// address.
#include "platform/network_interfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace qv::platform {
namespace {

class LinuxNetworkInterfaces final : public NetworkInterfaces {
public:
    Result<std::vector<NetworkInterface>> list() override {
        ifaddrs* first = nullptr;
        if (getifaddrs(&first) != 0) {
            return Error(std::string("cannot list network interfaces: ") + std::strerror(errno));
        }
        std::map<int, NetworkInterface> byIndex;
        for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            NetworkInterface& found = byIndex[link->sll_ifindex];
            found.index = link->sll_ifindex;
            found.name = entry->ifa_name;
            found.up = (entry->ifa_flags & IFF_UP) != 0;
            found.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof(link->sll_addr));
            found.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        }
        freeifaddrs(first);
        std::vector<NetworkInterface> interfaces;
        for (auto& entry : byIndex) interfaces.push_back(std::move(entry.second));
        return interfaces;
    }
};

}  // namespace

std::unique_ptr<NetworkInterfaces> makeNetworkInterfaces() { return std::make_unique<LinuxNetworkInterfaces>(); }

}  // namespace qv::platform
