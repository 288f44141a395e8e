#include "gateway/gateway.h"

namespace qv::gateway {

Gateway makeGateway(GatewayConfig config, GatewayLinks links) {
    auto servers = std::make_shared<ServerAddresses>(config.apiOrigin, config.authOrigin);
    return Gateway{
        .servers = servers,
        .general = std::make_shared<GeneralRequests>(servers, config.timing, std::move(links.screenshotBaseChanged)),
        .devices = std::make_shared<DeviceRegistry>(servers, config.timing,
                                                    DeviceRegistryLinks{
                                                        .interfaces = std::move(links.interfaces),
                                                        .machine = std::move(links.machine),
                                                        .db = links.db,
                                                        .deviceSettingsChanged = std::move(links.deviceSettingsChanged),
                                                        .setProfileUUIDs = std::move(links.setProfileUUIDs),
                                                    }),
        .workforce = std::make_shared<WorkforceQueries>(servers, config.timing),
        .liveness = std::make_shared<LivenessProxy>(servers, config.timing, std::move(links.session), links.db),
        .location = std::make_shared<LocationService>(config.geoUrl),
    };
}

}  // namespace qv::gateway
