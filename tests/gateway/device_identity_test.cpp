#include "gateway/device_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "platform/machine_info.h"
#include "platform/network_interfaces.h"

namespace qv::gateway {
namespace {

using platform::NetworkInterface;

NetworkInterface adapter(std::string name, std::vector<std::uint8_t> address, bool up = true, bool loopback = false) {
    return NetworkInterface{
        .index = 0, .name = std::move(name), .up = up, .loopback = loopback, .hardwareAddress = std::move(address)};
}

const std::vector<std::uint8_t> kAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};

TEST(DeviceCode, ComesFromTheFirstRealAdapterThatIsUp) {
    struct Case {
        std::string what;
        std::vector<NetworkInterface> interfaces;
        std::string code;  // empty: no valid interface
    };
    for (const auto& c : std::vector<Case>{
             {"ethernet", {adapter("eth0", kAddress)}, "00-1A-2B-3C-4D-5E"},
             {"first in the system's order wins",
              {adapter("wlan0", {1, 2, 3, 4, 5, 6}), adapter("eth0", kAddress)},
              "01-02-03-04-05-06"},
             {"empty address is passed over", {adapter("eth0", {}), adapter("eth1", kAddress)}, "00-1A-2B-3C-4D-5E"},
             {"all-zero address is an address", {adapter("eth0", {0, 0, 0, 0, 0, 0})}, "00-00-00-00-00-00"},
             {"longer addresses", {adapter("ib0", {0xa0, 0, 0, 0, 0, 0, 0, 0xff})}, "A0-00-00-00-00-00-00-FF"},
             {"down and loopback are skipped",
              {adapter("lo", {0, 0, 0, 0, 0, 0}, true, true), adapter("eth0", kAddress, false),
               adapter("Ethernet 2", {0xde, 0xad, 0xbe, 0xef, 0, 1})},
              "DE-AD-BE-EF-00-01"},
             {"virtual adapters only",
              {adapter("vEthernet (Default Switch)", kAddress), adapter("docker0", kAddress),
               adapter("VBoxNet0", kAddress), adapter("VMware Network Adapter VMnet8", kAddress),
               adapter("tun0", kAddress), adapter("TAP-Windows Adapter", kAddress), adapter("veth1a2b", kAddress),
               adapter("br-4f2a9c", kAddress), adapter("lo", kAddress, true, true), adapter("eth0", kAddress, false)},
              ""},
             {"a bridge is only one when its name begins with br-",
              {adapter("br-lan", kAddress), adapter("lan-br-0", {1, 1, 1, 1, 1, 1})},
              "01-01-01-01-01-01"},
             {"nothing at all", {}, ""},
         }) {
        auto code = deviceCodeFrom(c.interfaces);
        if (c.code.empty()) {
            ASSERT_FALSE(code) << c.what;
            EXPECT_EQ(code.error().message(), "no valid network interface found");
        } else {
            ASSERT_TRUE(code) << c.what << ": " << code.error().message();
            EXPECT_EQ(*code, c.code) << c.what;
        }
    }
}

TEST(ComputerName, JoinsHostNameAndADifferentModel) {
    struct Case {
        std::optional<std::string> host, model;
        std::string name;
    };
    for (const auto& c : std::vector<Case>{
             {"DESK-01", "X500", "DESK-01 X500"},
             {"DESK-01", "DESK-01", "DESK-01"},
             {"DESK-01", std::nullopt, "DESK-01"},
             {"DESK-01", "", "DESK-01"},
             {"DESK-01", "desk-01", "DESK-01 desk-01"},
             {std::nullopt, "X500", "Linux Device X500"},
             {std::nullopt, std::nullopt, "Linux Device"},
         }) {
        EXPECT_EQ(computerName(c.host, c.model, "Linux"), c.name);
    }
}

TEST(KioskDeviceName, AddsComputerAndOsUnlessTheNameHoldsTheComputer) {
    struct Case {
        std::string given, computer, os, name;
    };
    for (const auto& c : std::vector<Case>{
             {"Head Office", "DESK-01", "windows", "Head Office - DESK-01 (WINDOWS)"},
             {"desk-01 reception", "DESK-01", "windows", "desk-01 reception"},
             {"Front Desk", "DESK-01 X500", "darwin", "Front Desk - DESK-01 X500 (MAC)"},
             {"Front Desk", "", "Linux", "Front Desk"},
         }) {
        EXPECT_EQ(kioskDeviceName(c.given, c.computer, osLabel(c.os)), c.name);
    }
    EXPECT_EQ(osLabel("Linux"), "LINUX");
}

// The real enumeration of this machine: every interface once, in index order, the loopback one marked.
TEST(LinuxNetworkInterfaces, ListsThisMachinesInterfacesByIndex) {
    auto interfaces = platform::makeNetworkInterfaces()->list();
    ASSERT_TRUE(interfaces) << interfaces.error().message();
    ASSERT_FALSE(interfaces->empty());
    for (std::size_t i = 1; i < interfaces->size(); ++i) {
        EXPECT_LT((*interfaces)[i - 1].index, (*interfaces)[i].index);
    }
    const auto loopback = std::find_if(interfaces->begin(), interfaces->end(),
                                       [](const auto& candidate) { return candidate.name == "lo"; });
    ASSERT_NE(loopback, interfaces->end());
    EXPECT_TRUE(loopback->loopback);
    EXPECT_TRUE(loopback->up);
    for (const auto& candidate : *interfaces) {
        EXPECT_FALSE(candidate.name.empty());
        EXPECT_LE(candidate.hardwareAddress.size(), 8u) << candidate.name;
    }
}

TEST(LinuxMachineInfo, TellsHostNameModelAndOs) {
    auto machine = platform::makeMachineInfo();
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(machine->hostName(), std::string(host));
    EXPECT_EQ(machine->osText(), "Linux");
    if (const auto model = machine->model()) {
        EXPECT_FALSE(model->empty());
        EXPECT_EQ(model->find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace qv::gateway
