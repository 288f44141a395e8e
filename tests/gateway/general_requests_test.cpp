#include "gateway/general_requests.h"

#include "gateway_fixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class GeneralRequestsTest : public GatewayTest {
protected:
    gateway::GeneralRequests& general() { return *gateway().general; }
};

TEST_F(GeneralRequestsTest, SetApiBaseUrlDropsOneTrailingSlashAndMovesEveryApiCall) {
    struct Case {
        std::string given, stored;
    };
    for (const auto& c : std::vector<Case>{
             {api_.origin() + "/", api_.origin()},
             {api_.origin() + "/prefix//", api_.origin() + "/prefix/"},
             {api_.origin(), api_.origin()},
         }) {
        general().SetAPIBaseURL(c.given);
        EXPECT_EQ(gateway().servers->apiBaseURL(), c.stored);
        EXPECT_EQ(screenshotBases_.back(), c.stored + "/at-dev/api/v5");
        EXPECT_THAT(output(), HasSubstr("✅ API Base URL set to: " + c.stored + "\n"));
    }
}

TEST_F(GeneralRequestsTest, EmptyApiBaseUrlFallsBackToTheBuiltInOriginButLeavesTheScreenshotBaseBare) {
    general().SetAPIBaseURL("http://elsewhere.invalid");
    general().SetAPIBaseURL("");
    EXPECT_EQ(gateway().servers->apiUrl("/at-dev/api/v5/x"), api_.origin() + "/at-dev/api/v5/x");
    EXPECT_EQ(screenshotBases_.back(), "/at-dev/api/v5");
}

TEST_F(GeneralRequestsTest, LoginPostsTheCredentialsToTheAuthenticationServer) {
    general().SetAPIBaseURL("http://elsewhere.invalid");  // the authentication server never moves
    auth_.on("POST", "/api/v1/auth/sign-in/email", Answer{.body = R"({"token":"t","user":{"id":7}})"});

    auto answer = general().Login("ann@example.com", kPassword);

    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ((*answer)["user"]["id"], 7.0);
    EXPECT_TRUE((*answer)["user"]["id"].is_number_float());
    const auto sent = auth_.onlyRequest();
    EXPECT_EQ(sent.body, std::string(R"({"email":"ann@example.com","password":")") + kPassword + "\"}");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_THAT(sent.headerNames(), ElementsAre("content-length", "content-type", "host", "user-agent"));
}

TEST_F(GeneralRequestsTest, LoginJudgesTheAnswer) {
    struct Case {
        Answer answer;
        std::string error;  // empty: success
        bool nullResult = false;
    };
    for (const auto& c : std::vector<Case>{
             {Answer{.status = 401, .body = R"({"message":"bad credentials"})"},
              R"(authentication failed with status 401: {"message":"bad credentials"})"},
             {Answer{.status = 201, .body = "{}"}, "authentication failed with status 201: {}"},
             {Answer{.body = "[1]"}, "error parsing response: cannot unmarshal array into an object"},
             {Answer{.body = "null"}, "", true},
         }) {
        auth_.on("POST", "/api/v1/auth/sign-in/email", c.answer);
        auto answer = general().Login("ann@example.com", kPassword);
        if (c.error.empty()) {
            ASSERT_TRUE(answer) << answer.error().message();
            EXPECT_EQ(answer->is_null(), c.nullResult);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().message(), c.error);
        }
    }
}

TEST_F(GeneralRequestsTest, LoginGivesUpAfterFifteenSeconds) {
    auth_.on("POST", "/api/v1/auth/sign-in/email", Answer{.body = "{}", .delay = 10s});
    auto answer = general().Login("ann@example.com", kPassword);  // 15 s shortened to 150 ms
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error().message(), StartsWith("failed to authenticate: POST \""));
    ASSERT_NE(answer.error().cause(), nullptr);
}

TEST_F(GeneralRequestsTest, CustomRequestSendsMethodUrlBodyAndHeadersUnchanged) {
    api_.on("PATCH", "/anything/here", Answer{.body = "{}"});

    auto answer = general().CustomRequest("PATCH", api_.origin() + "/anything/here?q=a%20b", R"({"x":1})",
                                          {{"Authorization", std::string("Bearer ") + kAccessToken},
                                           {"content-type", "application/json"},
                                           {"X-Custom", "yes"}});

    ASSERT_TRUE(answer) << answer.error().message();
    const auto sent = api_.onlyRequest();
    EXPECT_EQ(sent.query, "q=a%20b");
    EXPECT_EQ(sent.body, R"({"x":1})");
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kAccessToken);
    EXPECT_EQ(sent.header("X-Custom"), "yes");
    EXPECT_THAT(sent.headerNames(),
                ElementsAre("authorization", "content-length", "content-type", "host", "user-agent", "x-custom"));
}

TEST_F(GeneralRequestsTest, CustomRequestSendsOneValueForHeadersThatDifferOnlyInCase) {
    auto answer = general().CustomRequest("GET", api_.origin() + "/h", "", {{"X-Twin", "a"}, {"x-twin", "b"}});
    ASSERT_TRUE(answer) << answer.error().message();
    const auto sent = api_.onlyRequest();
    EXPECT_EQ(std::count_if(sent.headers.begin(), sent.headers.end(),
                            [](const auto& header) { return header.first == "X-Twin" || header.first == "x-twin"; }),
              1);
}

TEST_F(GeneralRequestsTest, CustomRequestWithAnEmptyBodySendsNone) {
    for (const std::string method : {"GET", "DELETE"}) {
        FakeService service;
        auto answer = general().CustomRequest(method, service.origin() + "/nobody", "", {});
        ASSERT_TRUE(answer) << answer.error().message();
        const auto sent = service.onlyRequest();
        EXPECT_EQ(sent.method, method);
        EXPECT_FALSE(sent.hasHeader("Content-Length")) << method;
        EXPECT_FALSE(sent.hasHeader("Content-Type")) << method;
        EXPECT_EQ(sent.body, "") << method;
    }
}

TEST_F(GeneralRequestsTest, CustomRequestDescribesEveryAnswerWithoutFailingOnItsStatus) {
    struct Case {
        Answer answer;
        nlohmann::json expected;  // "headers" is checked apart
    };
    for (const auto& c : std::vector<Case>{
             {Answer{.body = R"({"a":1})"}, {{"status", 200}, {"ok", true}, {"data", {{"a", 1.0}}}}},
             {Answer{.status = 201, .body = "[1,\"x\"]"}, {{"status", 201}, {"ok", true}, {"data", {1.0, "x"}}}},
             {Answer{.body = "null"}, {{"status", 200}, {"ok", true}, {"data", nullptr}}},
             {Answer{.status = 404, .body = "<html>Not here</html>", .contentType = "text/html"},
              {{"status", 404}, {"ok", false}, {"text", "<html>Not here</html>"}}},
             {Answer{.status = 299, .body = "42"}, {{"status", 299}, {"ok", true}, {"text", "42"}}},
             {Answer{.status = 300, .body = R"("quoted")"}, {{"status", 300}, {"ok", false}, {"text", "\"quoted\""}}},
             {Answer{.status = 204, .body = ""}, {{"status", 204}, {"ok", true}, {"text", ""}}},
             {Answer{.status = 500, .body = "plain"}, {{"status", 500}, {"ok", false}, {"text", "plain"}}},
         }) {
        api_.on("GET", "/x", c.answer);
        auto answer = general().CustomRequest("GET", api_.origin() + "/x", "", {});
        ASSERT_TRUE(answer) << answer.error().message();
        nlohmann::json withoutHeaders = *answer;
        withoutHeaders.erase("headers");
        EXPECT_EQ(withoutHeaders, c.expected) << c.answer.body;
        if (c.expected.contains("data")) {
            EXPECT_FALSE(answer->contains("text")) << c.answer.body;
        }
    }
}

TEST_F(GeneralRequestsTest, CustomRequestGivesEachAnswerHeaderUnderTwoNamesWithItsFirstValue) {
    api_.on("GET", "/h", Answer{.body = "{}", .headers = {{"x-request-id", "first"}, {"X-Request-Id", "second"}}});

    auto answer = general().CustomRequest("GET", api_.origin() + "/h", "", {});

    ASSERT_TRUE(answer) << answer.error().message();
    const auto& headers = (*answer)["headers"];
    EXPECT_EQ(headers["X-Request-Id"], "first");
    EXPECT_EQ(headers["x-request-id"], "first");
    EXPECT_EQ(headers["Content-Type"], "application/json");
    EXPECT_EQ(headers["content-type"], "application/json");
    EXPECT_FALSE(headers.contains("Content-type"));
}

TEST_F(GeneralRequestsTest, CustomRequestFailures) {
    timeoutDivisor_ = 40;  // 20 s → 500 ms: time enough for the head of the slow body to arrive first
    api_.on("GET", "/slow", Answer{.delay = 10s});
    api_.on("GET", "/slow-body", Answer{.body = "{}", .bodyDelay = 10s});
    struct Case {
        std::string method, url, error;
    };
    for (const auto& c : std::vector<Case>{
             {"GET", "not a url", "failed to create request: parse \"not a url\""},
             {"BAD METHOD", api_.origin() + "/", "failed to create request: invalid method"},
             {"GET", "file:///etc/passwd", "failed to create request: unsupported protocol scheme \"file\""},
             {"GET", api_.origin() + "/slow", "request failed: GET \""},
             {"GET", api_.origin() + "/slow-body", "failed to read response body: GET \""},
         }) {
        auto answer = general().CustomRequest(c.method, c.url, "", {});
        ASSERT_FALSE(answer) << c.url;
        EXPECT_THAT(answer.error().message(), StartsWith(c.error));
    }
}

TEST(CanonicalHeaderName, CapitalisesEachWord) {
    struct Case {
        std::string name, canonical;
    };
    for (const auto& c : std::vector<Case>{
             {"content-type", "Content-Type"},
             {"X-REQUEST-ID", "X-Request-Id"},
             {"etag", "Etag"},
             {"www-authenticate", "Www-Authenticate"},
             {"x_odd name", "x_odd name"},
         }) {
        EXPECT_EQ(gateway::canonicalHeaderName(c.name), c.canonical);
    }
}

}  // namespace
}  // namespace qv::test
