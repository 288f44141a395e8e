// Network interfaces from GetAdaptersAddresses, with their hardware addresses.
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>

#include <vector>

#include "platform/network_interfaces.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

class AdapterInterfaces final : public NetworkInterfaces {
public:
    Result<std::vector<NetworkInterface>> list() override {
        constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
        // The list can grow between the size query and the call; a few rounds settle it.
        ULONG size = 16 * 1024;
        std::vector<unsigned char> buffer;
        ULONG result = ERROR_BUFFER_OVERFLOW;
        for (int round = 0; round < 4 && result == ERROR_BUFFER_OVERFLOW; ++round) {
            buffer.resize(size);
            result = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr,
                                          reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        }
        if (result == ERROR_NO_DATA) return std::vector<NetworkInterface>();
        if (result != NO_ERROR) return Error("GetAdaptersAddresses failed with error " + std::to_string(result));
        std::vector<NetworkInterface> interfaces;
        for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
             adapter = adapter->Next) {
            NetworkInterface entry;
            entry.index = static_cast<int>(adapter->IfIndex != 0 ? adapter->IfIndex : adapter->Ipv6IfIndex);
            entry.name = adapter->FriendlyName != nullptr ? windows_impl::toUtf8(adapter->FriendlyName)
                                                          : std::string(adapter->AdapterName);
            entry.up = adapter->OperStatus == IfOperStatusUp;
            entry.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            entry.hardwareAddress.assign(adapter->PhysicalAddress,
                                         adapter->PhysicalAddress + adapter->PhysicalAddressLength);
            interfaces.push_back(std::move(entry));
        }
        return interfaces;
    }
};

}  // namespace

std::unique_ptr<NetworkInterfaces> makeNetworkInterfaces() { return std::make_unique<AdapterInterfaces>(); }

}  // namespace qv::platform
