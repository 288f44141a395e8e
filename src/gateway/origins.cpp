#include "gateway/origins.h"

#include "core/settings.h"

namespace qv::http {

std::string apiOrigin() { return settings::text("QV_API_ORIGIN", kDefaultApiOrigin); }
std::string authOrigin() { return settings::text("QV_AUTH_ORIGIN", kDefaultAuthOrigin); }
std::string geoUrl() { return settings::text("QV_GEO_URL", kDefaultGeoUrl); }

}  // namespace qv::http
