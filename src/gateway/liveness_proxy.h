// Thin proxies to the backend's face-liveness endpoints, authenticated by the internal service token only: the
// temporary credentials and session of one check, then its verdict.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/error.h"
#include "gateway/request_conventions.h"
#include "store/database.h"

namespace qv::gateway {

// The session fields of the application that the verdict query reads, and may fill from the store.
struct SessionFields {
    std::function<std::string()> companyUUID;
    std::function<std::string()> branchUUID;
    std::function<void(const std::string&)> setBranchUUID;
};

class LivenessProxy {
public:
    // `db` may be null (no store open).
    LivenessProxy(std::shared_ptr<ServerAddresses> servers, Timing timing, SessionFields session,
                  std::shared_ptr<store::Database> db);

    Result<nlohmann::json> CreateTemporaryCredentials(const nlohmann::json& payload);
    Result<nlohmann::json> CreateLivenessSession();
    Result<nlohmann::json> GetLivenessResult(const std::string& sessionId, int threshold);

private:
    Result<nlohmann::json> proxy(http::Request request, std::string_view operation);
    // The branch of the session, loaded from the stored profile when the session has none.
    std::string branchForResult();

    std::shared_ptr<ServerAddresses> servers_;
    Timing timing_;
    SessionFields session_;
    std::shared_ptr<store::Database> db_;
};

}  // namespace qv::gateway
