#include "command_line.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/env_file.h"
#include "core/settings.h"

namespace qv::sim {

const char* const kUsage =
    "usage: qv-service-sim [--port N] [--auth-port N] [--geo-port N] [--env-file PATH] [--token-lifetime SECONDS]\n"
    "                      [--capture-interval MINUTES] [--device-check list|object] [--pending-kiosks] [--quiet]\n"
    "Plays the Quorvane service on 127.0.0.1: the API server on --port, the authentication server on --auth-port,\n"
    "IP geolocation and reverse geocoding on --geo-port (0, the default, picks a free port).\n"
    "Settings: EMPLOYEE_API_TOKEN and ALSO_WORKING_API_SECRET_KEY (required, the values the core is given),\n"
    "QV_SIM_ACCOUNT_EMAIL and QV_SIM_ACCOUNT_PASSWORD (the demo sign-in account).";

namespace {

Result<int> wholeNumber(const std::string& option, const std::string& text, int minimum, int maximum) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < minimum || value > maximum) {
        return Error(option + " needs a whole number from " + std::to_string(minimum) + " to " +
                     std::to_string(maximum) + ", not \"" + text + "\"");
    }
    return value;
}

}  // namespace

Result<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            line.help = true;
        } else if (option == "--pending-kiosks") {
            line.config.approveKiosks = false;
        } else if (option == "--quiet") {
            line.config.logRequests = false;
        } else if (option == "--port" || option == "--auth-port" || option == "--geo-port" || option == "--env-file" ||
                   option == "--token-lifetime" || option == "--capture-interval" || option == "--device-check") {
            if (i + 1 == args.size()) return Error(option + " needs a value");
            const std::string& value = args[++i];
            if (option == "--env-file") {
                line.envFile = value;
                continue;
            }
            if (option == "--device-check") {
                if (value != "list" && value != "object") return Error("--device-check needs list or object");
                line.config.deviceCheckForm = value == "list" ? DeviceCheckForm::List : DeviceCheckForm::Object;
                continue;
            }
            const bool isPort = option.ends_with("port");
            const auto number = isPort                         ? wholeNumber(option, value, 0, 65535)
                                : option == "--token-lifetime" ? wholeNumber(option, value, 1, 86400 * 30)
                                                               : wholeNumber(option, value, 1, 24 * 60);
            if (!number) return number.error();
            if (option == "--port") line.ports.api = *number;
            if (option == "--auth-port") line.ports.auth = *number;
            if (option == "--geo-port") line.ports.geo = *number;
            if (option == "--token-lifetime") line.config.tokenLifetime = std::chrono::seconds(*number);
            if (option == "--capture-interval") line.config.captureIntervalMinutes = *number;
        } else {
            return Error("unknown option: " + option);
        }
    }
    return line;
}

Status applySettings(SimConfig& config) {
    for (const auto& [name, target] : {std::pair{"EMPLOYEE_API_TOKEN", &config.internalServiceToken},
                                       std::pair{"ALSO_WORKING_API_SECRET_KEY", &config.widgetApiKey}}) {
        *target = settings::text(name);
        if (target->empty()) return Error(std::string(name) + " is not set: give the value the core is started with");
    }
    config.accountEmail = settings::text("QV_SIM_ACCOUNT_EMAIL", config.accountEmail);
    config.accountPassword = settings::text("QV_SIM_ACCOUNT_PASSWORD", config.accountPassword);
    return {};
}

Status loadEnvFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Error("cannot read " + path);
    std::stringstream text;
    text << file.rdbuf();
    auto entries = parseEnvText(text.str());
    if (!entries) return wrap("cannot parse " + path, entries.error());
    for (const auto& entry : *entries) ::setenv(entry.key.c_str(), entry.value.c_str(), 0);
    return {};
}

}  // namespace qv::sim
