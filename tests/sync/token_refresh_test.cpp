#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base64.h"
#include "store/token_codec.h"
#include "support/silent_peer.h"
#include "sync/sync_fixture.h"

namespace qv::sync {
namespace {

using test::Answer;
using ::testing::HasSubstr;

std::string jwtWithClaims(const std::string& claims) {
    std::string encoded = base64::encode(claims);
    std::replace(encoded.begin(), encoded.end(), '+', '-');
    std::replace(encoded.begin(), encoded.end(), '/', '_');
    encoded.erase(encoded.find_last_not_of('=') + 1);
    return "eyJhbGciOiJIUzI1NiJ9." + encoded + ".c2lnbmF0dXJl";
}

class TokenRefresh : public test::SyncFixture {
protected:
    std::int64_t nowSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(now_.time_since_epoch()).count();
    }
    std::string expiringIn(std::int64_t seconds) const {
        return jwtWithClaims(R"({"sub":"e3","exp":)" + std::to_string(nowSeconds() + seconds) + "}");
    }
    std::string check(SyncService& service) {
        testing::internal::CaptureStdout();
        service.checkAndRefreshToken({});
        return testing::internal::GetCapturedStdout();
    }
    // The stored context's access token, and whether it is kept in protected form.
    std::pair<std::string, bool> storedAccessToken() {
        std::string raw;
        auto connection = db_->Conn();
        EXPECT_TRUE(connection);
        EXPECT_TRUE((*connection)->query("SELECT access_token FROM attendance_context", {}, [&](const store::Row& row) {
            raw = *row.text(0);
            return Status{};
        }));
        testing::internal::CaptureStdout();
        auto loaded = db_->LoadAttendanceContext();
        testing::internal::GetCapturedStdout();
        if (!loaded || !*loaded) return {"", false};
        return {(*loaded)->AccessToken, raw.starts_with(store::kProtectedTokenPrefix)};
    }

    test::ScopedEnv authOrigin_{"QV_AUTH_ORIGIN", fake_.origin()};
};

constexpr const char* kAttempt =
    "🔄 [SYNC] Access token is expiring soon or invalid. Attempting silent token refresh...\n";
constexpr const char* kSaved = "✅ [SYNC] Silent token refresh successful. Database context updated.\n";

TEST_F(TokenRefresh, RenewsWhenLessThanTenMinutesRemainOrTheExpiryCannotBeRead) {
    struct Case {
        const char* name;
        std::string accessToken;
        Answer answer;
        std::string renewed;  // empty: the old token stays
        std::vector<std::string> lines;
    };
    const Answer renewal{.status = 200, .body = R"({"accessToken":"renewed-token"})"};
    const std::string saved = "💾 [DB] Attendance context saved - Device: d3vice00, Day: day-identifier-2026-\n";
    for (const auto& c : std::vector<Case>{
             {"600 s left", expiringIn(600), renewal, "", {}},
             {"599 s left", expiringIn(599), renewal, "renewed-token", {kAttempt, saved, kSaved}},
             {"expired", expiringIn(-30), renewal, "renewed-token", {kAttempt, saved, kSaved}},
             // The ends of the range: neither may overflow on the way to the comparison.
             {"exp at the lowest 64-bit value",
              jwtWithClaims(R"({"exp":-9223372036854775808})"),
              renewal,
              "renewed-token",
              {kAttempt, saved, kSaved}},
             {"exp at the highest 64-bit value", jwtWithClaims(R"({"exp":9223372036854775807})"), renewal, "", {}},
             {"not a JWT",
              "opaque-token",
              renewal,
              "renewed-token",
              {"⚠️ [SYNC] Failed to read token expiration: invalid token format. Attempting refresh anyway.\n",
               kAttempt, saved, kSaved}},
             {"exp as text",
              jwtWithClaims(R"({"exp":"9999999999"})"),
              renewal,
              "renewed-token",
              {"⚠️ [SYNC] Failed to read token expiration: exp claim is not a number. Attempting refresh anyway.\n",
               kAttempt, saved, kSaved}},
         }) {
        test::FakeService auth;
        auth.on("GET", "/api/v1/auth/token", c.answer);
        test::ScopedEnv origin("QV_AUTH_ORIGIN", auth.origin());
        auto service = newService();
        testing::internal::CaptureStdout();
        service->SetAttendanceContext(c.accessToken, kDevice, kDay, "refresh-token");
        testing::internal::GetCapturedStdout();

        const std::string output = check(*service);

        std::string expectedOutput;
        for (const auto& line : c.lines) expectedOutput += line;
        EXPECT_EQ(output, expectedOutput) << c.name;
        EXPECT_EQ(service->context().accessToken, c.renewed.empty() ? c.accessToken : c.renewed) << c.name;
        EXPECT_EQ(auth.requests().size(), c.renewed.empty() ? 0u : 1u) << c.name;
        if (!c.renewed.empty()) {
            const auto request = auth.onlyRequest();
            EXPECT_EQ(request.header("Authorization"), "Bearer refresh-token") << c.name;
            EXPECT_EQ(request.body, "") << c.name;
            EXPECT_EQ(storedAccessToken(), (std::pair<std::string, bool>{c.renewed, true})) << c.name;
        }
    }
}

TEST_F(TokenRefresh, TakesTheFirstNonEmptyTokenOfTheAnswerWhateverTheLetterCase) {
    struct Case {
        std::string body, renewed;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"accessToken":"a","token":"b","data":{"accessToken":"c","token":"d"}})", "a"},
             {R"({"accessToken":"","token":"b","data":{"accessToken":"c"}})", "b"},
             {R"({"data":{"accessToken":"c","token":"d"}})", "c"},
             {R"({"data":{"token":"d"},"refreshToken":"ignored"})", "d"},
             {R"({"ACCESSTOKEN":"upper","Data":{"Token":"d"}})", "upper"},
             {R"({"DATA":{"TOKEN":"d"}})", "d"},
         }) {
        test::FakeService auth;
        auth.on("GET", "/api/v1/auth/token", Answer{.status = 200, .body = c.body});
        test::ScopedEnv origin("QV_AUTH_ORIGIN", auth.origin());
        auto service = newService();
        testing::internal::CaptureStdout();
        service->SetAttendanceContext(expiringIn(10), kDevice, kDay, "refresh-token");
        testing::internal::GetCapturedStdout();
        check(*service);
        EXPECT_EQ(service->context().accessToken, c.renewed) << c.body;
        EXPECT_EQ(service->context().refreshToken, "refresh-token") << "the refresh token is never replaced";
    }
}

TEST_F(TokenRefresh, EveryFailureIsPrintedAndKeepsTheOldToken) {
    std::string closedOrigin;
    {
        test::FakeService gone;
        closedOrigin = gone.origin();
    }
    struct Case {
        const char* name;
        std::optional<Answer> answer;  // none: nothing listens
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {"401", Answer{.status = 401, .body = R"({"accessToken":"x"})"},
              "❌ [SYNC] Refresh request returned status 401 Unauthorized\n"},
             {"empty object", Answer{.status = 200, .body = "{}"},
              "❌ [SYNC] Decoded refresh response did not contain an access token\n"},
             {"not JSON", Answer{.status = 200, .body = "<html>"},
              "❌ [SYNC] Failed to decode refresh token response: invalid JSON\n"},
             {"token not a text", Answer{.status = 200, .body = R"({"token":5})"},
              "❌ [SYNC] Failed to decode refresh token response: field token is a number, not a text\n"},
             {"no answer", std::nullopt,
              "❌ [SYNC] Refresh request failed: GET \"" + closedOrigin + "/api/v1/auth/token\": "},
         }) {
        test::FakeService auth;
        if (c.answer) auth.on("GET", "/api/v1/auth/token", *c.answer);
        test::ScopedEnv origin("QV_AUTH_ORIGIN", c.answer ? auth.origin() : closedOrigin);
        auto service = newService();
        const std::string old = expiringIn(5);
        testing::internal::CaptureStdout();
        service->SetAttendanceContext(old, kDevice, kDay, "refresh-token");
        testing::internal::GetCapturedStdout();

        const std::string output = check(*service);

        EXPECT_EQ(output.substr(0, std::string(kAttempt).size()), kAttempt) << c.name;
        EXPECT_EQ(output.substr(std::string(kAttempt).size(), c.line.size()), c.line) << c.name << ": " << output;
        EXPECT_EQ(service->context().accessToken, old) << c.name;
        EXPECT_EQ(storedAccessToken().first, "") << c.name;
    }
}

// An authentication server that takes the connection and never answers costs one stall, and one that trickles its
// answer a byte at a time (which keeps the stall rule content) the call limit; neither costs the pass.
TEST_F(TokenRefresh, ASilentOrTricklingServerEndsTheRefreshAndThePassGoesOn) {
    test::SilentPeer silent;
    fake_.on(
        "GET", "/api/v1/auth/token",
        Answer{.status = 200, .body = R"({"accessToken":"never-whole"})", .trickle = std::chrono::milliseconds(200)});
    test::ScopedEnv stall("QV_STALL_SECONDS", "0.3");
    test::ScopedEnv limit("QV_CALL_LIMIT_SECONDS", "0.5");
    struct Case {
        std::string name, origin, line;
    };
    for (const auto& c : std::vector<Case>{
             {"silent", silent.origin(),
              "❌ [SYNC] Refresh request failed: GET \"" + silent.origin() +
                  "/api/v1/auth/token\": connection stalled: nothing received or sent for 0.3 s\n"},
             {"trickling", fake_.origin(),
              "❌ [SYNC] Failed to decode refresh token response: GET \"" + fake_.origin() +
                  "/api/v1/auth/token\": Operation timed out after "},
         }) {
        test::ScopedEnv origin("QV_AUTH_ORIGIN", c.origin);
        answerRecords({{.status = 201, .body = "{}"}});
        auto service = newService();
        activate(*service);
        const std::string old = expiringIn(5);
        testing::internal::CaptureStdout();
        service->SetAttendanceContext(old, kDevice, kDay, "refresh-token");
        testing::internal::GetCapturedStdout();
        const auto id = insertRow({screenshot("after-" + c.name + ".png")});

        const std::string output = runPass(*service);

        EXPECT_THAT(output, HasSubstr(c.line)) << c.name;
        EXPECT_EQ(rowState(id).uploadStatus, "success") << c.name;
        EXPECT_EQ(service->context().accessToken, old) << c.name;
    }
}

TEST_F(TokenRefresh, APassWithoutRefreshTokenNeverChecksEvenAnExpiredToken) {
    auto service = newService();
    activate(*service);
    testing::internal::CaptureStdout();
    service->SetAttendanceContext(expiringIn(-3600), kDevice, kDay, "");
    testing::internal::GetCapturedStdout();
    const std::string output = runPass(*service);
    EXPECT_THAT(output, ::testing::Not(HasSubstr("refresh")));
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(TokenRefresh, ARefusedRecordIsRetriedNextPassWithTheRenewedToken) {
    const std::string expired = expiringIn(-60);
    fake_.on("GET", "/api/v1/auth/token",
             std::vector<Answer>{{.status = 503, .body = ""}, {.status = 200, .body = R"({"token":"fresh"})"}});
    answerRecords({{.status = 401, .body = "{}"}, {.status = 201, .body = "{}"}});
    auto service = newService();
    activate(*service);
    testing::internal::CaptureStdout();
    service->SetAttendanceContext(expired, kDevice, kDay, "refresh-token");
    testing::internal::GetCapturedStdout();
    const auto id = insertRow({screenshot("r.png")});

    const std::string first = runPass(*service);
    EXPECT_THAT(first, HasSubstr("❌ [SYNC] Refresh request returned status 503 Service Unavailable\n"));
    EXPECT_EQ(rowState(id).uploadStatus, "failed");

    const std::string second = runPass(*service);
    EXPECT_THAT(second, HasSubstr(kSaved));
    EXPECT_EQ(rowState(id).uploadStatus, "success");
    std::vector<std::string> recordTokens;
    for (const auto& request : requestsOf("POST")) recordTokens.push_back(request.header("Authorization"));
    EXPECT_EQ(recordTokens, (std::vector<std::string>{"Bearer " + expired, "Bearer fresh"}));
}

TEST_F(TokenRefresh, ARenewalThatRacesASignInOfAnotherEmployeeIsDroppedAndNeverMixed) {
    // Employee A's renewal is in flight when A signs out and B signs in.
    test::HeldRequests held(fake_, "GET", {.status = 200, .body = R"({"accessToken":"renewed-for-a"})"});
    auto service = newService();
    testing::internal::CaptureStdout();
    service->SetProfileUUIDs(kCompany, kBranch, "employee-a");
    ASSERT_TRUE(service->SetAndSaveAttendanceContext(expiringIn(30), "device-a", "day-a", "refresh-a"));
    testing::internal::GetCapturedStdout();
    std::string refreshOutput;
    std::thread refresh([&] { refreshOutput = check(*service); });
    EXPECT_TRUE(held.waitForRequest());

    // What these print joins the refresh's captured output.
    const std::string accessB = expiringIn(3600);
    EXPECT_TRUE(service->SetAndSaveAttendanceContext("", "", "", ""));
    service->SetProfileUUIDs(kCompany, kBranch, kEmployee);
    EXPECT_TRUE(service->SetAndSaveAttendanceContext(accessB, kDevice, kDay, "refresh-b"));
    held.release();
    refresh.join();

    EXPECT_THAT(
        refreshOutput,
        HasSubstr("⚠️ [SYNC] Attendance context changed during the token refresh - renewed token dropped\n"));
    EXPECT_THAT(refreshOutput, ::testing::Not(HasSubstr(kSaved)));
    const SyncContext memory = service->context();
    EXPECT_EQ(std::tie(memory.accessToken, memory.deviceUUID, memory.dayIdentifier, memory.refreshToken),
              std::tie(accessB, kDevice, kDay, "refresh-b"));

    // B's captures are recorded with B's token, and a restart finds B's context whole.
    const auto id = insertRow({screenshot("b.png")});
    runPass(*service);
    EXPECT_EQ(rowState(id).uploadStatus, "success");
    ASSERT_FALSE(requestsOf("POST").empty());
    for (const auto& record : requestsOf("POST")) EXPECT_EQ(record.header("Authorization"), "Bearer " + accessB);
    service.reset();
    testing::internal::CaptureStdout();
    auto stored = db_->LoadAttendanceContext();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(
        std::tie((*stored)->AccessToken, (*stored)->DeviceUUID, (*stored)->DayIdentifier, (*stored)->RefreshToken),
        std::tie(accessB, kDevice, kDay, "refresh-b"));
}

}  // namespace
}  // namespace qv::sync
