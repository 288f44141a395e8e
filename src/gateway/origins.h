// Where the service's servers are: built-in origins that settings may replace (tests point them at loopback fakes).
// An origin is scheme and host with no trailing slash.
#pragma once

#include <map>
#include <string>

namespace qv::http {

inline constexpr const char* kDefaultApiOrigin = "https://api.quorvane.com";
inline constexpr const char* kDefaultAuthOrigin = "https://auth.quorvane.com";
inline constexpr const char* kDefaultGeoUrl = "https://ipinfo.io";

// QV_API_ORIGIN, else the built-in API server origin.
std::string apiOrigin();
// QV_AUTH_ORIGIN, else the built-in authentication server origin.
std::string authOrigin();
// QV_GEO_URL, else the built-in IP-geolocation service (answers "/json" for the caller's own address).
std::string geoUrl();

// For the page, which keeps its own origins unless told: the API ("api"), authentication ("auth") and reverse
// geocoding ("reverseGeocode", QV_REVERSE_GEOCODE_ORIGIN) origins that are set, and no others.
std::map<std::string, std::string> originsForPage();

}  // namespace qv::http
