// How one simulator run is set up: the credentials the core is configured with, the demo account, token lifetime
// and the answers that tests steer.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/time_text.h"

namespace qv::sim {

// The ports of the three servers; 0 picks a free one.
struct SimPorts {
    int api = 0;
    int auth = 0;
    int geo = 0;
};

// How the device registry answers a check: the record itself under "data", or a list holding it.
enum class DeviceCheckForm { List, Object };

struct SimConfig {
    std::string internalServiceToken;  // expected in x-internal-service-token (the core's EMPLOYEE_API_TOKEN)
    std::string widgetApiKey;          // expected bare in Authorization (the core's ALSO_WORKING_API_SECRET_KEY)
    std::string accountEmail = "alice.moreau@northwind.example";
    std::string accountPassword = "quorvane-demo";
    std::chrono::seconds tokenLifetime{900};
    int captureIntervalMinutes = 5;
    bool approveKiosks = true;  // false: kiosk registrations wait as "PENDING" until approved on the inspection path
    DeviceCheckForm deviceCheckForm = DeviceCheckForm::List;
    bool logRequests = true;           // one console line per request
    std::function<TimePoint()> clock;  // the system clock when empty
};

}  // namespace qv::sim
