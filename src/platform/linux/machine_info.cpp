// Linux: the kernel's host name and the firmware's (DMI) product name stand in for the Windows registry's
// SystemProductName.
#include "platform/machine_info.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace qv::platform {
namespace {

constexpr const char* kDmiProductName = "/sys/class/dmi/id/product_name";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

class LinuxMachineInfo final : public MachineInfo {
public:
    std::optional<std::string> hostName() override {
        char name[HOST_NAME_MAX + 1] = {};
        if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return std::nullopt;
        return std::string(name);
    }

    std::optional<std::string> model() override {
        std::ifstream file(kDmiProductName);
        if (!file) return std::nullopt;
        const std::string model = trimmed(std::string(std::istreambuf_iterator<char>(file), {}));
        if (model.empty()) return std::nullopt;
        return model;
    }

    std::string osText() override { return "Linux"; }
};

}  // namespace

std::unique_ptr<MachineInfo> makeMachineInfo() { return std::make_unique<LinuxMachineInfo>(); }

}  // namespace qv::platform
