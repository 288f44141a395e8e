#include "gateway/redirect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_service.h"

namespace qv::http {
namespace {

using namespace std::chrono_literals;
using qv::test::Answer;
using qv::test::FakeService;
using ::testing::HasSubstr;

Answer redirectTo(int status, const std::string& location) {
    return Answer{.status = status, .body = "moved", .contentType = "text/plain", .headers = {{"Location", location}}};
}

TEST(Redirects, MethodAndBodyFollowTheStatus) {
    struct Case {
        int status;
        std::string method, expectedMethod;
        bool keepsBody;
    };
    for (const auto& c : std::vector<Case>{
             {301, "POST", "GET", false},
             {302, "POST", "GET", false},
             {303, "POST", "GET", false},
             {303, "PUT", "GET", false},
             {302, "GET", "GET", false},
             {307, "POST", "POST", true},
             {308, "PUT", "PUT", true},
         }) {
        FakeService service;
        service.on(c.method, "/old", redirectTo(c.status, "/new?step=2"));
        service.on(c.expectedMethod, "/new", Answer{.status = 200, .body = R"({"arrived":true})"});
        Request request{.method = c.method, .url = service.origin() + "/old", .body = R"({"a":1})"};
        request.setHeader("Content-Type", "application/json");

        auto response = send(request);

        const std::string name = std::to_string(c.status) + " " + c.method;
        ASSERT_TRUE(response) << name << ": " << response.error().message();
        EXPECT_EQ(response->status, 200) << name;
        EXPECT_EQ(response->body, R"({"arrived":true})") << name;
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 2u) << name;
        EXPECT_EQ(requests[1].method, c.expectedMethod) << name;
        EXPECT_EQ(requests[1].query, "step=2") << name;
        EXPECT_EQ(requests[1].body, c.keepsBody ? R"({"a":1})" : "") << name;
        EXPECT_EQ(requests[1].hasHeader("Content-Type"), c.keepsBody) << name;
    }
}

TEST(Redirects, CredentialsStayWithTheirHost) {
    FakeService first;
    FakeService second;
    // The same peer under another name is another host, as is the same name on another port.
    const std::string otherHost = "http://localhost:" + std::to_string(second.port());
    first.on("GET", "/start", redirectTo(302, first.origin() + "/same-host"));
    first.on("GET", "/same-host", redirectTo(307, otherHost + "/other-host"));
    second.on("GET", "/other-host", Answer{.status = 200, .body = "{}"});
    Request request{.url = first.origin() + "/start"};
    request.setHeader("Authorization", "Bearer access-token");
    request.setHeader("Cookie", "session=1");
    request.setHeader("x-internal-service-token", "internal");
    request.setHeader("X-Trace", "kept");

    auto response = send(request);

    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, 200);
    const auto sameHost = first.requests().at(1);
    EXPECT_EQ(sameHost.header("Authorization"), "Bearer access-token");
    EXPECT_EQ(sameHost.header("Cookie"), "session=1");
    EXPECT_EQ(sameHost.header("x-internal-service-token"), "internal");
    const auto otherHostRequest = second.onlyRequest();
    EXPECT_FALSE(otherHostRequest.hasHeader("Authorization"));
    EXPECT_FALSE(otherHostRequest.hasHeader("Cookie"));
    EXPECT_FALSE(otherHostRequest.hasHeader("x-internal-service-token"));
    EXPECT_EQ(otherHostRequest.header("X-Trace"), "kept");
}

TEST(Redirects, StopAfterTen) {
    FakeService service;
    service.on("GET", "/loop", redirectTo(302, "/loop"));

    auto response = send(Request{.url = service.origin() + "/loop"});

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), "GET \"" + service.origin() + "/loop\": stopped after 10 redirects");
    EXPECT_EQ(service.requests().size(), 11u);
}

TEST(Redirects, AnswersThatDoNotRedirectAreReturnedAsTheyAre) {
    FakeService service;
    service.on("GET", "/no-location", Answer{.status = 302, .body = "nowhere"});
    service.on("GET", "/not-modified", Answer{.status = 304, .body = "", .headers = {{"Location", "/elsewhere"}}});
    for (const auto& [path, status] :
         std::vector<std::pair<std::string, long>>{{"/no-location", 302}, {"/not-modified", 304}}) {
        auto response = send(Request{.url = service.origin() + path});
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_EQ(response->status, status);
    }
    EXPECT_EQ(service.requests().size(), 2u);
}

// Each answer comes within the limit, both together do not.
TEST(Redirects, TimeLimitCoversTheWholeChain) {
    FakeService service;
    service.on("GET", "/first", Answer{.status = 302, .body = "", .headers = {{"Location", "/second"}}, .delay = 1s});
    service.on("GET", "/second", Answer{.status = 200, .body = "late", .delay = 1s});

    auto response = send(Request{.url = service.origin() + "/first", .timeout = 1500ms});

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().message(), HasSubstr("timed out"));
}

TEST(RedirectedRequest, ResolvesTheLocationAndRefusesUnsafeSteps) {
    struct Case {
        std::string from, location;
        std::string to;     // empty: refused
        std::string error;  // part of the refusal
    };
    for (const auto& c : std::vector<Case>{
             {"https://api.example/a/b?q=1", "c", "https://api.example/a/c", ""},
             {"https://api.example/a/b", "/root?x=1", "https://api.example/root?x=1", ""},
             {"https://api.example/a", "//cdn.example/file", "https://cdn.example/file", ""},
             {"http://api.example/a", "https://api.example/a", "https://api.example/a", ""},
             {"https://api.example/a", "http://api.example/a", "", "it leaves https for http"},
             {"https://api.example/a", "file:///etc/passwd", "", "unsupported protocol scheme \"file\""},
         }) {
        auto next = redirectedRequest(Request{.url = c.from}, 302, c.location);
        if (c.to.empty()) {
            ASSERT_FALSE(next) << c.location;
            EXPECT_EQ(next.error().message(),
                      "GET \"" + c.from + "\": redirect to \"" + c.location + "\" refused: " + c.error);
        } else {
            ASSERT_TRUE(next) << c.location << ": " << next.error().message();
            EXPECT_EQ(next->url, c.to);
        }
    }
}

TEST(RedirectedRequest, SigningStaysWithItsHost) {
    const Request signedRequest{.method = "PUT",
                                .url = "https://quorvane.store.example/key.png",
                                .body = "png",
                                .awsSigV4 = AwsSigV4{.provider = "aws:amz:nyc3:s3", .userPassword = "id:secret"}};
    auto sameHost = redirectedRequest(signedRequest, 307, "/other-key.png");
    auto otherHost = redirectedRequest(signedRequest, 307, "https://elsewhere.example/key.png");
    ASSERT_TRUE(sameHost && otherHost);
    EXPECT_TRUE(sameHost->awsSigV4.has_value());
    EXPECT_FALSE(otherHost->awsSigV4.has_value());
    EXPECT_EQ(otherHost->body, "png");
}

}  // namespace
}  // namespace qv::http
