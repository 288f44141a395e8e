// The server gateway as the application holds it: one object per kind of call, sharing the servers' addresses, and
// the links to the parts of the application that the calls read or inform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gateway/device_registry.h"
#include "gateway/general_requests.h"
#include "gateway/liveness_proxy.h"
#include "gateway/location_service.h"
#include "gateway/origins.h"
#include "gateway/request_conventions.h"
#include "gateway/workforce_queries.h"

namespace qv::gateway {

// By default: origins from QV_API_ORIGIN, QV_AUTH_ORIGIN and QV_GEO_URL (else the built-in ones) and the real waits.
struct GatewayConfig {
    std::string apiOrigin = http::apiOrigin();
    std::string authOrigin = http::authOrigin();
    std::string geoUrl = http::geoUrl();
    Timing timing = Timing::real();
};

struct GatewayLinks {
    std::shared_ptr<store::Database> db;  // may be null
    std::shared_ptr<platform::NetworkInterfaces> interfaces;
    std::shared_ptr<platform::MachineInfo> machine;
    SessionFields session;
    // The application's SetProfileUUIDs.
    std::function<void(const std::string&, const std::string&, const std::string&)> setProfileUUIDs;
    // The activity monitor's SetDeviceSettings.
    std::function<void(bool, std::int64_t)> deviceSettingsChanged;
    // The screenshot record client's base URL setter.
    std::function<void(const std::string&)> screenshotBaseChanged;
};

struct Gateway {
    std::shared_ptr<ServerAddresses> servers;
    std::shared_ptr<GeneralRequests> general;
    std::shared_ptr<DeviceRegistry> devices;
    std::shared_ptr<WorkforceQueries> workforce;
    std::shared_ptr<LivenessProxy> liveness;
    std::shared_ptr<LocationService> location;
};

Gateway makeGateway(GatewayConfig config, GatewayLinks links);

}  // namespace qv::gateway
