// IP geolocation ("/json", the caller's own address) and reverse geocoding ("/reverse", Nominatim's answer shape).
// Every position lies in the seeded branch's neighbourhood.
#include <charconv>
#include <cmath>

#include "replies.h"
#include "routes.h"
#include "text.h"

namespace qv::sim {
namespace {

std::optional<double> coordinate(const std::string& text, double limit) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::abs(value) > limit) {
        return std::nullopt;
    }
    return value;
}

void replyNominatimError(httplib::Response& res, const std::string& message) {
    replyJson(res, 400, {{"error", {{"code", 400}, {"message", message}}}});
}

}  // namespace

void addGeoRoutes(RoutesWithFaults& routes, SimContext& context) {
    routes.get("/json", [&context](const httplib::Request&, httplib::Response& res) {
        const Place& place = context.seed.place;
        replyJson(res, 200,
                  {{"ip", place.ip},
                   {"city", place.city},
                   {"region", place.region},
                   {"country", place.countryCode},
                   {"loc", place.latitude + "," + place.longitude},
                   {"postal", place.postcode},
                   {"timezone", context.seed.branch.timezone}});
    });

    routes.get("/reverse", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto latitude = coordinate(req.get_param_value("lat"), 90);
        const auto longitude = coordinate(req.get_param_value("lon"), 180);
        if (!latitude || !longitude) return replyNominatimError(res, "lat and lon must be coordinates in degrees");
        const std::string format = req.has_param("format") ? req.get_param_value("format") : "xml";
        if (format != "json" && format != "jsonv2") return replyNominatimError(res, "only format=json is offered");
        const Place& place = context.seed.place;
        replyJson(res, 200,
                  {{"place_id", 1},
                   {"lat", req.get_param_value("lat")},
                   {"lon", req.get_param_value("lon")},
                   {"display_name", context.seed.branch.location + ", " + place.country},
                   {"address",
                    {{"suburb", place.suburb},
                     {"city", place.city},
                     {"state", place.region},
                     {"postcode", place.postcode},
                     {"country", place.country},
                     {"country_code", lowerCase(place.countryCode)}}}});
    });
}

}  // namespace qv::sim
