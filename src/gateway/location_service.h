// Where the PC's internet address is, as a public IP-geolocation service sees it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"

namespace qv::gateway {

struct Location {
    std::string IP;
    std::string City;
    std::string Region;
    std::string Country;
    std::string Location;  // "latitude,longitude"
};

// The record under the service's own keys (ip, city, region, country, loc), in sorted order.
nlohmann::ordered_json toJson(const Location& location);

class LocationService {
public:
    // `serviceUrl`: the geolocation service's address (QV_GEO_URL); the lookup asks its "/json".
    explicit LocationService(std::string serviceUrl);

    Result<Location> GetCurrentLocation();

private:
    std::string serviceUrl_;
};

// The first JSON value of the text read as a location; keys missing or null leave their field empty.
Result<Location> decodeLocation(std::string_view text);

}  // namespace qv::gateway
