#include "gateway/liveness_proxy.h"

#include <fmt/core.h>

#include "core/log.h"
#include "core/time_text.h"
#include "gateway/json_answer.h"

namespace qv::gateway {
namespace {

using nlohmann::json;

constexpr std::string_view kLivenessPath = "/dev-aws/api/v1/liveness";

}  // namespace

LivenessProxy::LivenessProxy(std::shared_ptr<ServerAddresses> servers, Timing timing, SessionFields session,
                             std::shared_ptr<store::Database> db)
    : servers_(std::move(servers)), timing_(std::move(timing)), session_(std::move(session)), db_(std::move(db)) {}

Result<json> LivenessProxy::proxy(http::Request request, std::string_view operation) {
    request.setHeader(kInternalServiceTokenHeader, internalServiceToken());
    if (auto valid = http::checkRequest(request); !valid) {
        return kEmbeddingTexts.wrapped(kEmbeddingTexts.build, valid.error());
    }
    log::out("🚀 Proxying {} to: {}", operation, request.url);
    auto response = exchange(request, kEmbeddingTexts);
    if (!response) return response.error();
    if (response->status != 200) {
        return Error(fmt::format("backend request failed (status: {}, body: {})", response->status, response->body));
    }
    auto answer = http::parseObject(response->body);
    if (!answer) return kEmbeddingTexts.parseFailure(answer.error());
    return answer;
}

Result<json> LivenessProxy::CreateTemporaryCredentials(const json& payload) {
    http::Request request{.method = "POST",
                          .url = servers_->apiUrl(std::string(kLivenessPath) + "/temporary-credentials"),
                          .body = http::encodeJson(payload)};
    request.setHeader(kContentType, kJsonType);
    return proxy(std::move(request), "CreateTemporaryCredentials");
}

Result<json> LivenessProxy::CreateLivenessSession() {
    http::Request request{.method = "POST", .url = servers_->apiUrl(kLivenessPath), .body = "{}"};
    request.setHeader(kContentType, kJsonType);
    return proxy(std::move(request), "CreateLivenessSession");
}

std::string LivenessProxy::branchForResult() {
    std::string branch = session_.branchUUID();
    if (!branch.empty()) return branch;
    log::out("⚠️ WARNING: BranchUUID is missing from app state");
    if (!db_) {
        log::out("❌ Database not available");
        return "";
    }
    auto profile = db_->LoadProfileUUIDs();
    if (!profile) {
        log::out("❌ Failed to load profile from database: {}", profile.error().message());
    } else if (!profile->has_value()) {
        log::out("❌ No profile found in database - SetProfileUUIDs may not have been called after login");
    } else if ((*profile)->BranchUUID.empty()) {
        log::out("❌ BranchUUID is empty in database - SetProfileUUIDs needs to be called");
    } else {
        branch = (*profile)->BranchUUID;
        session_.setBranchUUID(branch);
        log::out("✅ BranchUUID loaded from database: {}", log::shortId(branch));
    }
    return branch;
}

Result<json> LivenessProxy::GetLivenessResult(const std::string& sessionId, int threshold) {
    const TimePoint started = timing_.now();
    log::out("Started at :  {}", formatStoreTime(started));
    const std::string company = session_.companyUUID();
    if (company.empty()) {
        log::out("⚠️ WARNING: CompanyUUID is missing. Current value: '{}'", company);
        return Error("companyId is not set - call SetCompanyUUID first");
    }
    const std::string branch = branchForResult();
    if (branch.empty()) {
        return Error(
            "branchId is not set - ensure SetProfileUUIDs is called after login before calling GetLivenessResult");
    }
    http::Request request{.url = servers_->apiUrl(fmt::format(
                              "{}/{}/{}?branch_id={}&threshold={}", kLivenessPath, http::percentEncode(sessionId),
                              http::percentEncode(company), http::percentEncode(branch), threshold))};
    auto answer = proxy(std::move(request), "GetLivenessResult");
    if (!answer) return answer;
    const TimePoint ended = timing_.now();
    log::out("Ends at :  {}", formatStoreTime(ended));
    log::out("Time took :  {}", std::chrono::duration_cast<std::chrono::milliseconds>(ended - started).count());
    return answer;
}

}  // namespace qv::gateway
