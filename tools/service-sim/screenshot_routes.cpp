// Screenshot records: the synchroniser reports each activity's uploaded screenshots; the simulator checks the record
// against the device registry and the employee's attendance days and keeps it for inspection. A record naming the
// same screenshot URLs as one already kept is the same record sent again (its first answer was lost): it is folded
// into that one, as the service does, and answered as it was.
#include <regex>

#include "random_ids.h"
#include "replies.h"
#include "routes.h"

namespace qv::sim {
namespace {

const std::regex kRfc3339(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))");
const std::regex kHttpUrl(R"(https?://[^\s]+)");

// Why the record cannot be accepted, or empty.
std::string problemWith(const nlohmann::json& record) {
    for (const char* key : {"device_uuid", "day_identifier"}) {
        if (textField(record, key).empty()) return std::string(key) + " is required";
    }
    if (!std::regex_match(textField(record, "captured_at"), kRfc3339)) return "captured_at must be an RFC 3339 time";
    for (const char* key : {"mouse_movement", "mouse_clicked", "keyboard_pressed", "idle_duration"}) {
        const auto value = record.find(key);
        if (value == record.end() || !value->is_number_integer() || value->get<long long>() < 0) {
            return std::string(key) + " must be a whole number of at least 0";
        }
    }
    const auto applications = record.find("active_applications");
    if (applications == record.end() || !applications->is_array()) return "active_applications must be a list";
    for (const auto& application : *applications) {
        if (!application.is_string()) return "active_applications must hold texts";
    }
    const auto urls = record.find("screen_urls");
    if (urls == record.end() || !urls->is_array() || urls->empty()) return "screen_urls must be a non-empty list";
    for (const auto& url : *urls) {
        if (!url.is_string() || !std::regex_match(url.get<std::string>(), kHttpUrl)) {
            return "screen_urls must hold http or https URLs";
        }
    }
    return {};
}

}  // namespace

void addScreenshotRoutes(RoutesWithFaults& routes, SimContext& context) {
    routes.post("/at-dev/api/v5/screenshots", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto employee = requireAccessToken(context, req, res);
        if (!employee) return;
        const auto record = readJsonObject(req, res);
        if (!record) return;
        if (const std::string problem = problemWith(*record); !problem.empty()) return replyError(res, 400, problem);
        std::scoped_lock lock(context.world.mutex);
        const Device* device = context.world.deviceByUuid(textField(*record, "device_uuid"));
        if (device == nullptr || device->category != kPersonal || device->employeeUuid != *employee) {
            return replyError(res, 400, "device_uuid is not a device of this employee");
        }
        const AttendanceDay* day = context.world.attendance.byIdentifier(textField(*record, "day_identifier"));
        if (day == nullptr || day->employeeUuid != *employee) {
            return replyError(res, 400, "day_identifier is not the employee's attendance day");
        }
        const auto urls = record->find("screen_urls");
        for (const auto& earlier : context.world.screenshots) {
            if (earlier["employee_uuid"] == *employee && earlier["screen_urls"] == *urls) {
                return replyData(res, 201, earlier, "Screenshots recorded");
            }
        }
        nlohmann::json kept = *record;
        kept["uuid"] = randomUuid();
        kept["employee_uuid"] = *employee;
        kept["received_at"] = formatRfc3339(context.now());
        context.world.screenshots.push_back(kept);
        replyData(res, 201, kept, "Screenshots recorded");
    });
}

}  // namespace qv::sim
