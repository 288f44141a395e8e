// How the PC is described to the service's device registry: the device code from the first real network adapter,
// the computer name from host name and model, and the OS label of kiosk registrations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/network_interfaces.h"

namespace qv::gateway {

// The hardware address of the first interface, in the given order, that is up, not loopback, not virtual by its
// name and has an address: bytes as upper-case hex pairs joined by "-".
Result<std::string> deviceCodeFrom(const std::vector<platform::NetworkInterface>& interfaces);

// "<host> <model>" when a model is known and differs from the host name; the host name alone otherwise. Without a
// host name, "<os> Device" stands in for it.
std::string computerName(const std::optional<std::string>& hostName, const std::optional<std::string>& model,
                         const std::string& osText);

// The OS text in upper case, with "DARWIN" given as "MAC".
std::string osLabel(const std::string& osText);

// The kiosk's registered name: the given name, extended by " - <computer> (<os label>)" unless it already holds the
// computer name (letter case aside).
std::string kioskDeviceName(const std::string& givenName, const std::string& computer, const std::string& label);

std::string upperCase(std::string text);

}  // namespace qv::gateway
