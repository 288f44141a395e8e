#include "gateway/location_service.h"

#include <fmt/core.h>

#include <utility>

#include "gateway/http_client.h"
#include "gateway/json_answer.h"

namespace qv::gateway {
namespace {

// The answer's keys and the fields they fill.
const std::pair<const char*, std::string Location::*> kFields[] = {
    {"ip", &Location::IP},           {"city", &Location::City},    {"region", &Location::Region},
    {"country", &Location::Country}, {"loc", &Location::Location},
};

}  // namespace

nlohmann::ordered_json toJson(const Location& location) {
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [key, field] : kFields) record[key] = location.*field;
    return nlohmann::ordered_json(record);
}

Result<Location> decodeLocation(std::string_view text) {
    auto parsed = http::parseLeadingJson(text);
    if (!parsed) return parsed.error();
    const nlohmann::json& value = *parsed;
    Location location;
    if (value.is_null()) return location;
    if (!value.is_object()) return Error(fmt::format("cannot unmarshal {} into a location", value.type_name()));
    for (const auto& [key, field] : kFields) {
        const auto item = value.find(key);
        if (item == value.end() || item->is_null()) continue;
        if (!item->is_string()) {
            return Error(fmt::format("cannot unmarshal {} into the location's \"{}\" text", item->type_name(), key));
        }
        location.*field = item->get<std::string>();
    }
    return location;
}

LocationService::LocationService(std::string serviceUrl) : serviceUrl_(std::move(serviceUrl)) {}

Result<Location> LocationService::GetCurrentLocation() {
    auto response = http::send(http::Request{.url = serviceUrl_ + "/json"});
    if (!response) return response.error();
    if (response->bodyError) return *response->bodyError;
    return decodeLocation(response->body);
}

}  // namespace qv::gateway
