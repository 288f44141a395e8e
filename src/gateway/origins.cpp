#include "gateway/origins.h"

#include "core/settings.h"

namespace qv::http {

std::string apiOrigin() { return settings::text("QV_API_ORIGIN", kDefaultApiOrigin); }
std::string authOrigin() { return settings::text("QV_AUTH_ORIGIN", kDefaultAuthOrigin); }
std::string geoUrl() { return settings::text("QV_GEO_URL", kDefaultGeoUrl); }

std::map<std::string, std::string> originsForPage() {
    std::map<std::string, std::string> origins;
    for (const auto& [key, setting] : {std::pair{"api", "QV_API_ORIGIN"},
                                       {"auth", "QV_AUTH_ORIGIN"},
                                       {"reverseGeocode", "QV_REVERSE_GEOCODE_ORIGIN"}}) {
        if (auto value = settings::text(setting); !value.empty()) origins[key] = std::move(value);
    }
    return origins;
}

}  // namespace qv::http
