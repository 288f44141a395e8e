#include "gateway/liveness_proxy.h"

#include "gateway_fixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kLiveness = "/dev-aws/api/v1/liveness";

class LivenessProxyTest : public GatewayTest {
protected:
    LivenessProxyTest() { withStore_ = true; }

    gateway::LivenessProxy& liveness() { return *gateway().liveness; }
};

TEST_F(LivenessProxyTest, CredentialsAndSessionCarryTheInternalTokenOnly) {
    api_.on("POST", std::string(kLiveness) + "/temporary-credentials", Answer{.body = R"({"data":{"region":"x"}})"});
    api_.on("POST", kLiveness, Answer{.body = R"({"session_id":"S"})"});

    auto credentials = liveness().CreateTemporaryCredentials(json{{"name", "liveness-check-app"}});
    auto session = liveness().CreateLivenessSession();

    ASSERT_TRUE(credentials) << credentials.error().message();
    ASSERT_TRUE(session) << session.error().message();
    EXPECT_EQ(*credentials, json({{"data", {{"region", "x"}}}}));
    EXPECT_EQ(*session, json({{"session_id", "S"}}));
    const auto sent = api_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, R"({"name":"liveness-check-app"})");
    EXPECT_EQ(sent[1].body, "{}");
    for (const auto& request : sent) {
        EXPECT_THAT(request.headerNames(),
                    ElementsAre("content-length", "content-type", "host", "user-agent", "x-internal-service-token"));
        EXPECT_EQ(request.header("x-internal-service-token"), kInternalToken);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
    const std::string printed = output();
    EXPECT_THAT(printed, HasSubstr("🚀 Proxying CreateTemporaryCredentials to: " + api_.origin() + kLiveness +
                                   "/temporary-credentials\n"));
    EXPECT_THAT(printed, HasSubstr("🚀 Proxying CreateLivenessSession to: " + api_.origin() + kLiveness + "\n"));
}

TEST_F(LivenessProxyTest, ResultAsksForTheSessionOfTheCompanyAndBranch) {
    companyUUID_ = "C";
    branchUUID_ = "B";
    api_.on("GET", std::string(kLiveness) + "/S/C", Answer{.body = R"({"confidence":93.5,"is_live":true})"});

    auto answer = liveness().GetLivenessResult("S", 70);

    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, json({{"confidence", 93.5}, {"is_live", true}}));
    const auto sent = api_.onlyRequest();
    EXPECT_EQ(sent.path, "/dev-aws/api/v1/liveness/S/C");
    EXPECT_EQ(sent.query, "branch_id=B&threshold=70");
    EXPECT_THAT(sent.headerNames(), ElementsAre("host", "user-agent", "x-internal-service-token"));
    const std::string url = api_.origin() + "/dev-aws/api/v1/liveness/S/C?branch_id=B&threshold=70";
    EXPECT_EQ(output(),
              "Started at :  2026-01-01 00:00:01.234 +0000 UTC\n"
              "🚀 Proxying GetLivenessResult to: " +
                  url +
                  "\n"
                  "Ends at :  2026-01-01 00:00:02.468 +0000 UTC\n"
                  "Time took :  1234\n");
}

TEST_F(LivenessProxyTest, IdentifiersArePercentEncoded) {
    companyUUID_ = "c/1";
    branchUUID_ = "b&2";
    EXPECT_FALSE(liveness().GetLivenessResult("s 3", 70));  // the fake answers 404
    const auto sent = api_.onlyRequest();
    EXPECT_EQ(sent.path, "/dev-aws/api/v1/liveness/s%203/c%2F1");
    EXPECT_EQ(sent.query, "branch_id=b%262&threshold=70");
}

TEST_F(LivenessProxyTest, OnlyStatus200IsAccepted) {
    companyUUID_ = "C";
    branchUUID_ = "B";
    struct Case {
        Answer answer;
        std::string error;  // empty: accepted
    };
    for (const auto& c : std::vector<Case>{
             {Answer{.status = 403, .body = "{}"}, "backend request failed (status: 403, body: {})"},
             {Answer{.status = 201, .body = "{}"}, "backend request failed (status: 201, body: {})"},
             {Answer{.status = 500, .body = "<html>oops</html>"},
              "backend request failed (status: 500, body: <html>oops</html>)"},
             {Answer{.body = "[]"}, "error parsing response: cannot unmarshal array into an object"},
             {Answer{.body = "null"}, ""},
         }) {
        api_.otherwise([&](const RecordedRequest&) { return c.answer; });
        const std::vector<std::pair<std::string, Result<json>>> answers = {
            {"credentials", liveness().CreateTemporaryCredentials(json::object())},
            {"session", liveness().CreateLivenessSession()},
            {"result", liveness().GetLivenessResult("S", 70)},
        };
        for (const auto& [name, answer] : answers) {
            if (c.error.empty()) {
                ASSERT_TRUE(answer) << name << ": " << answer.error().message();
                EXPECT_TRUE(answer->is_null()) << name;
            } else {
                ASSERT_FALSE(answer) << name;
                EXPECT_EQ(answer.error().message(), c.error) << name;
                EXPECT_EQ(answer.error().cause(), nullptr) << name;
            }
        }
        const bool timed = output().find("Ends at :  ") != std::string::npos;
        EXPECT_EQ(timed, c.error.empty()) << "the end of the query is timed only after a successful answer";
    }
}

TEST_F(LivenessProxyTest, ProxiesHaveNoTimeOutAndReportSendFailures) {
    api_.on("POST", kLiveness, Answer{.body = "{}", .delay = 300ms});  // beyond any shortened time-out
    EXPECT_TRUE(liveness().CreateLivenessSession());

    gateway().general->SetAPIBaseURL("http://127.0.0.1:1");
    auto answer = liveness().CreateLivenessSession();
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error().message(), StartsWith("error sending HTTP request: POST \"http://127.0.0.1:1"));
}

TEST_F(LivenessProxyTest, ResultNeedsACompanyAndSendsNothingWithoutIt) {
    branchUUID_ = "B";
    auto answer = liveness().GetLivenessResult("S", 70);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message(), "companyId is not set - call SetCompanyUUID first");
    EXPECT_THAT(output(), HasSubstr("⚠️ WARNING: CompanyUUID is missing. Current value: ''\n"));
    EXPECT_TRUE(api_.requests().empty());
}

TEST_F(LivenessProxyTest, AMissingBranchIsLoadedFromTheStoredProfileOnce) {
    companyUUID_ = "C";
    ASSERT_TRUE(db_->SaveProfileUUIDs("C", "b4a9c000-0000-4000-8000-000000000002", "E"));
    api_.otherwise([](const RecordedRequest&) { return Answer{.body = "{}"}; });

    ASSERT_TRUE(liveness().GetLivenessResult("S", 70));
    const std::string printed = output();
    EXPECT_THAT(printed, HasSubstr("⚠️ WARNING: BranchUUID is missing from app state\n"));
    EXPECT_THAT(printed, HasSubstr("✅ BranchUUID loaded from database: b4a9c000\n"));
    EXPECT_EQ(branchUUID_, "b4a9c000-0000-4000-8000-000000000002");

    ASSERT_TRUE(db_->SaveProfileUUIDs("C", "other-branch", "E"));
    ASSERT_TRUE(liveness().GetLivenessResult("S", 70));
    EXPECT_THAT(output(), Not(HasSubstr("BranchUUID")));
    const auto sent = api_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].query, "branch_id=b4a9c000-0000-4000-8000-000000000002&threshold=70");
    EXPECT_EQ(sent[1].query, sent[0].query);
}

TEST_F(LivenessProxyTest, AShortStoredBranchIsPrintedWhole) {
    companyUUID_ = "C";
    ASSERT_TRUE(db_->SaveProfileUUIDs("C", "B1", ""));
    EXPECT_FALSE(liveness().GetLivenessResult("S", 70));  // the fake answers 404
    EXPECT_THAT(output(), HasSubstr("✅ BranchUUID loaded from database: B1\n"));
}

TEST_F(LivenessProxyTest, WithoutABranchAnywhereTheResultFails) {
    companyUUID_ = "C";
    const std::string branchError =
        "branchId is not set - ensure SetProfileUUIDs is called after login before calling GetLivenessResult";
    struct Case {
        std::string what;
        std::function<void()> prepare;
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {"no profile", [] {},
              "❌ No profile found in database - SetProfileUUIDs may not have been called after login\n"},
             {"empty branch", [this] { ASSERT_TRUE(db_->SaveProfileUUIDs("C", "", "E")); },
              "❌ BranchUUID is empty in database - SetProfileUUIDs needs to be called\n"},
             {"unreadable profile", [this] { ASSERT_TRUE(db_->exec("DROP TABLE profile_settings")); },
              "❌ Failed to load profile from database: "},
         }) {
        c.prepare();
        auto answer = liveness().GetLivenessResult("S", 70);
        ASSERT_FALSE(answer) << c.what;
        EXPECT_EQ(answer.error().message(), branchError) << c.what;
        EXPECT_THAT(output(), HasSubstr(c.line)) << c.what;
    }
    EXPECT_TRUE(api_.requests().empty());
}

TEST_F(LivenessProxyTest, WithoutAStoreTheBranchCannotBeLoaded) {
    db_ = nullptr;
    companyUUID_ = "C";
    auto answer = liveness().GetLivenessResult("S", 70);
    ASSERT_FALSE(answer);
    EXPECT_THAT(output(), HasSubstr("❌ Database not available\n"));
}

}  // namespace
}  // namespace qv::test
