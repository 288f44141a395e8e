// The bridge's argument decoding and result encoding, over members with the signatures of the real bound methods.
// Input: a message from the page as JSON text ({"method": ..., "args": [...]}), then a NUL byte, then the bytes a
// server or the desktop sent, which the members hand back in their results and errors as the real ones do.
#include "app/method_table.h"
#include "app/page_messages.h"
#include "fuzz/fuzz_input.h"
#include "gateway/json_answer.h"
#include "gateway/location_service.h"
#include "store/activity.h"

namespace {

using qv::Error;
using qv::Result;
using qv::bridge::Json;

class Service {
public:
    explicit Service(std::string outside) : outside_(std::move(outside)) {}

    void QuitApp() {}
    bool IsFolderVerified() { return outside_.empty(); }
    std::string Greet(const std::string& name) { return "Hello " + name + outside_; }
    void SetProfileUUIDs(const std::string&, const std::string&, const std::string&) {}
    void SetAttendanceContext(const std::string&, const std::string&, const std::string&, const std::string&) {}
    void SetCommonMode(bool) {}
    bool CheckAccessibilityPermission(bool prompt) { return prompt; }

    Result<std::vector<qv::store::Activity>> GetRecentActivities() {
        if (outside_.empty()) return std::vector<qv::store::Activity>{};
        return std::vector<qv::store::Activity>{{.ID = 1, .AppName = outside_, .AppTitle = outside_}};
    }
    Result<std::string> ReadScreenshotAsBase64(const std::string& path) {
        return Error("failed to read screenshot " + path + ": " + outside_);
    }
    Result<std::map<std::string, std::string>> GetDeviceInfo() {
        return std::map<std::string, std::string>{{"hostname", outside_}};
    }
    Result<nlohmann::json> RegisterDevice(const std::map<std::string, std::string>& deviceInfo, const std::string&) {
        nlohmann::json answer(deviceInfo);
        answer["message"] = outside_;
        return answer;
    }
    Result<nlohmann::json> CustomRequest(const std::string&, const std::string&, const std::string&,
                                         const std::map<std::string, std::string>&) {
        auto decoded = qv::http::parseJson(outside_);
        if (decoded) return nlohmann::json{{"status", 200}, {"data", std::move(*decoded)}};
        return nlohmann::json{{"status", 502}, {"text", outside_}};
    }
    Result<nlohmann::json> CreateTemporaryCredentials(const nlohmann::json& payload) { return payload; }
    Result<nlohmann::json> GetLivenessResult(const std::string& sessionId, int threshold) {
        return Error("API returned status " + std::to_string(threshold) + " for " + sessionId + ": " + outside_);
    }
    Result<qv::gateway::Location> GetCurrentLocation() {
        return qv::gateway::Location{.IP = outside_, .City = outside_};
    }

private:
    std::string outside_;
};

qv::bridge::MethodTable boundMethods(const std::shared_ptr<Service>& service) {
    qv::bridge::MethodTable table;
    table.bind("QuitApp", service, &Service::QuitApp);
    table.bind("IsFolderVerified", service, &Service::IsFolderVerified);
    table.bind("Greet", service, &Service::Greet);
    table.bind("SetProfileUUIDs", service, &Service::SetProfileUUIDs);
    table.bind("SetAttendanceContext", service, &Service::SetAttendanceContext);
    table.bind("SetCommonMode", service, &Service::SetCommonMode);
    table.bind("CheckAccessibilityPermission", service, &Service::CheckAccessibilityPermission);
    table.bind("GetRecentActivities", service, &Service::GetRecentActivities);
    table.bind("ReadScreenshotAsBase64", service, &Service::ReadScreenshotAsBase64);
    table.bind("GetDeviceInfo", service, &Service::GetDeviceInfo);
    table.bind("RegisterDevice", service, &Service::RegisterDevice);
    table.bind("CustomRequest", service, &Service::CustomRequest);
    table.bind("CreateTemporaryCredentials", service, &Service::CreateTemporaryCredentials);
    table.bind("GetLivenessResult", service, &Service::GetLivenessResult);
    table.bind("GetLocation", service, &Service::GetCurrentLocation);
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = qv::fuzz::asText(data, size);
    const auto split = input.find('\0');
    const std::string_view messageText = input.substr(0, split);
    const std::string outside(split == std::string_view::npos ? std::string_view{} : input.substr(split + 1));

    const auto message = qv::bridge::parseMessage(messageText);
    if (!message) return 0;
    const auto call = qv::bridge::readCall(*message);
    if (!call) return 0;

    const auto table = boundMethods(std::make_shared<Service>(outside));
    const auto outcome = table.call(call->method, call->arguments);
    if (outcome.kind != qv::bridge::CallOutcome::Kind::Resolved) {
        qv::fuzz::require(!outcome.error.empty(), "a rejected call says why");
        // The members never throw: a caught exception means the conversion or the encoding threw.
        qv::fuzz::require(!outcome.error.starts_with(call->method + " failed: "), "nothing in the table throws");
    }
    qv::fuzz::require(Json::accept(qv::bridge::encodeAnswer(outcome)), "the page receives valid JSON");
    return 0;
}
