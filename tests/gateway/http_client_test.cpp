#include "gateway/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "gateway/origins.h"
#include "support/fake_service.h"
#include "support/head_only_peer.h"
#include "support/silent_peer.h"
#include "support/slow_reader.h"
#include "support/temp_home.h"

namespace qv::http {
namespace {

using namespace std::chrono_literals;
using qv::test::Answer;
using qv::test::FakeService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(HttpSend, PutsMethodPathQueryHeadersAndBodyOnTheWire) {
    FakeService service;
    Request request{.method = "PUT", .url = service.origin() + "/a%2Fb/c/?x=1&y=%20", .body = "payload"};
    request.setHeader("X-One", "1");
    request.setHeader("Content-Type", "text/plain");

    auto response = send(request);

    ASSERT_TRUE(response) << response.error().message();
    const auto received = service.onlyRequest();
    EXPECT_EQ(received.method, "PUT");
    EXPECT_EQ(received.path, "/a%2Fb/c/");
    EXPECT_EQ(received.query, "x=1&y=%20");
    EXPECT_EQ(received.body, "payload");
    EXPECT_EQ(received.header("X-One"), "1");
}

// Only the caller's headers and the ones HTTP itself needs: no Accept, Expect or form content type of libcurl's own.
TEST(HttpSend, SendsNoHeadersOfItsOwnBeyondHostUserAgentAndLength) {
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::vector<std::string> headerNames;
        std::string contentLength;
    };
    const std::string bigBody(4096, 'x');  // large enough that libcurl would otherwise ask "Expect: 100-continue"
    for (const auto& c : std::vector<Case>{
             {"GET", std::nullopt, {"host", "user-agent"}, ""},
             {"DELETE", std::nullopt, {"host", "user-agent"}, ""},
             {"POST", std::nullopt, {"content-length", "host", "user-agent"}, "0"},
             {"POST", "{}", {"content-length", "host", "user-agent"}, "2"},
             {"PATCH", bigBody, {"content-length", "host", "user-agent"}, "4096"},
         }) {
        FakeService service;
        auto response = send(Request{.method = c.method, .url = service.origin() + "/x", .body = c.body});
        ASSERT_TRUE(response) << response.error().message();
        const auto received = service.onlyRequest();
        EXPECT_EQ(received.headerNames(), c.headerNames) << c.method;
        EXPECT_EQ(received.header("Content-Length"), c.contentLength) << c.method;
        EXPECT_EQ(received.body, c.body.value_or("")) << c.method;
    }
}

TEST(HttpSend, CallersUserAgentReplacesTheDefault) {
    FakeService service;
    Request request{.url = service.origin() + "/"};
    request.setHeader("User-Agent", "agent/1.0");
    ASSERT_TRUE(send(request));
    EXPECT_EQ(service.onlyRequest().header("User-Agent"), "agent/1.0");
}

TEST(HttpSend, ReadsStatusReasonEveryHeaderValueInOrderAndTheBody) {
    FakeService service;
    service.on("GET", "/teapot",
               Answer{.status = 418,
                      .body = "short and stout",
                      .contentType = "text/plain",
                      .headers = {{"X-Multi", "first"}, {"X-Multi", "second"}}});

    auto response = send(Request{.url = service.origin() + "/teapot"});

    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, 418);
    EXPECT_EQ(response->reason, "I'm a teapot");
    EXPECT_EQ(response->body, "short and stout");
    EXPECT_THAT(response->headerValues("x-multi"), ElementsAre("first", "second"));
    EXPECT_THAT(response->headerValues("CONTENT-TYPE"), ElementsAre("text/plain"));
    EXPECT_FALSE(response->bodyError.has_value());
}

TEST(HttpSend, TimeOutCoversWaitingForTheAnswer) {
    FakeService service;
    service.on("GET", "/slow", Answer{.body = "{}", .delay = 10s});

    auto response = send(Request{.url = service.origin() + "/slow", .timeout = 100ms});

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().message(), StartsWith("GET \"" + service.origin() + "/slow\": "));
    EXPECT_THAT(response.error().message(), HasSubstr("timed out"));
}

TEST(HttpSend, TimeOutCoversReadingTheBody) {
    FakeService service;
    service.on("GET", "/slow-body", Answer{.body = "{\"late\":true}", .bodyDelay = 10s});

    // Long enough for the head to arrive at once, far shorter than the body's delay.
    auto response = send(Request{.url = service.origin() + "/slow-body", .timeout = 500ms});

    ASSERT_TRUE(response) << "the head arrived, so there is an answer";
    EXPECT_EQ(response->status, 200);
    ASSERT_TRUE(response->bodyError.has_value());
    EXPECT_THAT(response->bodyError->message(), HasSubstr("timed out"));
}

TEST(HttpSend, ABodyBeyondTheLimitIsABodyErrorNotAllOfMemory) {
    FakeService service;
    service.on("GET", "/at-limit", Answer{.body = std::string(kMaxBodyBytes, 'a')});
    service.on("GET", "/beyond", Answer{.body = std::string(kMaxBodyBytes + 1, 'a')});
    const auto atLimit = send(Request{.url = service.origin() + "/at-limit"});
    ASSERT_TRUE(atLimit) << atLimit.error().message();
    EXPECT_FALSE(atLimit->bodyError.has_value());
    EXPECT_EQ(atLimit->body.size(), kMaxBodyBytes);

    const auto beyond = send(Request{.url = service.origin() + "/beyond"});
    ASSERT_TRUE(beyond) << beyond.error().message();
    EXPECT_EQ(beyond->status, 200);
    ASSERT_TRUE(beyond->bodyError.has_value());
    EXPECT_EQ(beyond->bodyError->message(),
              "GET \"" + service.origin() + "/beyond\": answer body larger than 67108864 bytes");
    EXPECT_TRUE(beyond->body.empty());
}

TEST(HttpSend, WithoutTimeOutWaitsForASlowAnswer) {
    FakeService service;
    service.on("GET", "/slow", Answer{.body = "done", .delay = 150ms});

    auto response = send(Request{.url = service.origin() + "/slow"});

    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->body, "done");
}

TEST(HttpSend, FailsWhenNobodyListens) {
    std::string origin;
    {
        FakeService gone;
        origin = gone.origin();
    }
    auto response = send(Request{.url = origin + "/"});
    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().message(), StartsWith("GET \"" + origin + "/\": "));
}

TEST(HttpSend, StopsWhenCancelled) {
    FakeService service;
    service.on("GET", "/slow", Answer{.delay = 10s});
    std::stop_source stop;
    stop.request_stop();

    auto response = send(Request{.url = service.origin() + "/slow", .cancel = stop.get_token()});

    ASSERT_FALSE(response);
    EXPECT_THAT(response.error().message(), HasSubstr("request cancelled"));
    EXPECT_EQ(response.error().kind(), Error::Kind::other);
}

// A peer that stops sending (or taking) bytes ends the exchange after the stall limit, as a connection-level
// failure that names the call.
TEST(HttpSend, AStalledConnectionEndsAfterTheStallLimit) {
    test::SilentPeer silent;
    FakeService service;
    service.on("GET", "/half", Answer{.body = std::string(1000, 'x'), .stallAfter = 400});
    const std::string bigUpload(16 << 20, 'u');  // beyond what the socket buffers of a peer that never reads hold
    struct Case {
        std::string name;
        Request request;
        bool headArrives;
    };
    for (auto& c : std::vector<Case>{
             {"silent after connecting", Request{.url = silent.origin() + "/device"}, false},
             {"upload never taken", Request{.method = "PUT", .url = silent.origin() + "/big", .body = bigUpload},
              false},
             {"silent mid-body", Request{.url = service.origin() + "/half"}, true},
         }) {
        c.request.stallLimit = 300ms;
        auto response = send(c.request);
        const std::string stalled = "connection stalled: nothing received or sent for 0.3 s";
        if (c.headArrives) {
            ASSERT_TRUE(response) << c.name << ": " << response.error().message();
            ASSERT_TRUE(response->bodyError.has_value()) << c.name;
            EXPECT_THAT(response->bodyError->message(), HasSubstr(stalled)) << c.name;
            EXPECT_EQ(response->bodyError->kind(), Error::Kind::connection) << c.name;
            EXPECT_EQ(response->body.size(), 400u) << c.name;
        } else {
            ASSERT_FALSE(response) << c.name;
            EXPECT_EQ(response.error().message(), c.request.method + " \"" + c.request.url + "\": " + stalled)
                << c.name;
            EXPECT_EQ(response.error().kind(), Error::Kind::connection) << c.name;
        }
    }
}

TEST(HttpSend, AnAnswerThatKeepsMovingOutlastsTheStallLimit) {
    FakeService service;
    service.on("GET", "/trickle", Answer{.body = "0123456789", .trickle = 100ms});

    auto response = send(Request{.url = service.origin() + "/trickle", .stallLimit = 400ms});

    ASSERT_TRUE(response) << response.error().message();
    EXPECT_FALSE(response->bodyError.has_value()) << response->bodyError->message();
    EXPECT_EQ(response->body, "0123456789");
}

// A store behind a slow link takes an upload slowly but steadily: the upload lives on for as long as that takes,
// however much of it the kernel would hold for sending; a store that stops taking bytes ends it as stalled.
TEST(HttpSend, AnUploadLivesAsLongAsThePeerKeepsTakingBytes) {
    const std::string upload(4 << 20, 'u');  // more than the kernel's send and receive buffers hold by default
    struct Case {
        std::string name;
        std::optional<std::size_t> stopAfter;
    };
    for (const auto& c : std::vector<Case>{{"read steadily", std::nullopt}, {"reading stops", 1 << 20}}) {
        test::SlowReader store({.bytesPerSecond = 2 << 20, .stopAfter = c.stopAfter});
        const Request request{.method = "PUT", .url = store.origin() + "/big", .body = upload, .stallLimit = 1s};

        auto response = send(request);

        if (!c.stopAfter) {
            ASSERT_TRUE(response) << c.name << ": " << response.error().message();
            EXPECT_EQ(response->status, 200) << c.name;
            EXPECT_EQ(store.bodyBytesRead(), upload.size()) << c.name;
        } else {
            ASSERT_FALSE(response) << c.name;
            EXPECT_THAT(response.error().message(), HasSubstr("connection stalled")) << c.name;
            EXPECT_EQ(response.error().kind(), Error::Kind::connection) << c.name;
        }
    }
}

// An interim head ("100 Continue") or a proxy's answer to CONNECT is not the answer: a connection that ends or goes
// silent after one is a failure to reach the peer, so that callers treat it as being offline.
TEST(HttpSend, AnInterimHeadOrAProxysRefusalIsNoAnswer) {
    using test::HeadOnlyPeer;
    HeadOnlyPeer continueThenDrop("HTTP/1.1 100 Continue\r\n\r\n", HeadOnlyPeer::Then::close);
    HeadOnlyPeer continueThenSilence("HTTP/1.1 100 Continue\r\n\r\n", HeadOnlyPeer::Then::staySilent);
    HeadOnlyPeer refusingProxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", HeadOnlyPeer::Then::close);
    const std::string upload(2 << 20, 'u');  // large enough for libcurl to ask for "100 Continue"
    struct Case {
        std::string name;
        std::string url;
        std::optional<std::string> proxy;
        std::string failure;
    };
    for (const auto& c : std::vector<Case>{
             {"100 then the connection drops", continueThenDrop.origin() + "/big", std::nullopt, ""},
             {"100 then silence", continueThenSilence.origin() + "/big", std::nullopt, "connection stalled"},
             {"CONNECT refused", "https://127.0.0.1:9/big", refusingProxy.origin(), ""},
         }) {
        test::ScopedEnv proxy("https_proxy", c.proxy);
        test::ScopedEnv noProxy("no_proxy", std::nullopt);
        test::ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
        Request request{.method = "PUT", .url = c.url, .body = upload, .stallLimit = 300ms};
        request.setHeader("Expect", "100-continue");

        auto response = send(request);

        ASSERT_FALSE(response) << c.name << ": status " << response->status;
        EXPECT_EQ(response.error().kind(), Error::Kind::connection) << c.name << ": " << response.error().message();
        EXPECT_THAT(response.error().message(), HasSubstr(c.failure)) << c.name;
    }
}

// A peer that trickles keeps the stall rule content: a call without a time limit of its own ends at the call limit,
// a transfer with a rate floor when it moves too slowly for a whole window.
TEST(HttpSend, ATricklingPeerMeetsTheCallLimitOrTheRateFloor) {
    FakeService service;
    service.on("GET", "/trickle", Answer{.body = std::string(200, 't'), .trickle = 50ms});
    service.on("GET", "/quick", Answer{.body = std::string(4096, 'q')});
    test::ScopedEnv callLimit("QV_CALL_LIMIT_SECONDS", "0.5");
    const RateFloor floor{.bytesPerSecond = 200, .window = 400ms};
    struct Case {
        std::string name;
        Request request;
        std::string failure;  // empty: the answer comes whole
    };
    for (auto& c : std::vector<Case>{
             {"call limit", Request{.url = service.origin() + "/trickle"}, "Operation timed out"},
             {"rate floor", Request{.url = service.origin() + "/trickle", .rateFloor = floor},
              "transfer too slow: under 200 bytes/s for 0.4 s"},
             {"quick under the rate floor", Request{.url = service.origin() + "/quick", .rateFloor = floor}, ""},
         }) {
        auto response = send(c.request);
        ASSERT_TRUE(response) << c.name << ": " << response.error().message();
        if (c.failure.empty()) {
            EXPECT_FALSE(response->bodyError.has_value()) << c.name;
            EXPECT_EQ(response->body.size(), 4096u) << c.name;
            continue;
        }
        ASSERT_TRUE(response->bodyError.has_value()) << c.name;
        EXPECT_THAT(response->bodyError->message(), HasSubstr(c.failure)) << c.name;
        EXPECT_EQ(response->bodyError->kind(), Error::Kind::connection) << c.name;
    }
}

TEST(HttpSend, TheCallLimitAndTheRateFloorWindowComeFromTheirSettings) {
    {
        test::ScopedEnv unset("QV_CALL_LIMIT_SECONDS", std::nullopt);
        test::ScopedEnv unsetWindow("QV_SLOW_TRANSFER_SECONDS", std::nullopt);
        EXPECT_EQ(callTimeLimitInForce(), 60s);
        EXPECT_EQ(rateFloorInForce().window, 60s);
        EXPECT_EQ(rateFloorInForce().bytesPerSecond, 1024);
    }
    test::ScopedEnv limit("QV_CALL_LIMIT_SECONDS", "2.5");
    test::ScopedEnv window("QV_SLOW_TRANSFER_SECONDS", "3");
    EXPECT_EQ(callTimeLimitInForce(), 2500ms);
    EXPECT_EQ(rateFloorInForce().window, 3s);
}

// A peer that must answer for itself (the object store): its redirect is the answer, and the other host hears
// nothing.
TEST(HttpSend, ARequestThatFollowsNoRedirectGetsTheRedirectItself) {
    FakeService elsewhere;
    FakeService service;
    service.on("PUT", "/object", Answer{.status = 307, .headers = {{"Location", elsewhere.origin() + "/object"}}});

    auto response =
        send(Request{.method = "PUT", .url = service.origin() + "/object", .body = "png", .followRedirects = false});

    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, 307);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpSend, TheStallLimitComesFromTheSettingOrIsTwoMinutes) {
    struct Case {
        std::optional<std::string> setting;
        std::chrono::milliseconds limit;
    };
    for (const auto& c : std::vector<Case>{
             {std::nullopt, 120s}, {"2.5", 2500ms}, {"0", 120s}, {"-3", 120s}, {"soon", 120s}, {"0.0001", 1ms}}) {
        test::ScopedEnv setting("QV_STALL_SECONDS", c.setting);
        EXPECT_EQ(stallLimitInForce(), c.limit) << c.setting.value_or("(unset)");
    }
}

TEST(HttpSend, FailuresToReachThePeerAreConnectionFailures) {
    std::string origin;
    {
        FakeService gone;
        origin = gone.origin();
    }
    for (const std::string& url : {origin + "/", std::string("http://host.invalid/")}) {
        auto response = send(Request{.url = url});
        ASSERT_FALSE(response) << url;
        EXPECT_EQ(response.error().kind(), Error::Kind::connection) << response.error().message();
    }
}

TEST(HttpSend, SignsWithAwsSigV4WhenAsked) {
    FakeService service;
    Request request{.method = "PUT",
                    .url = service.origin() + "/bucket/key.png",
                    .body = "png",
                    .awsSigV4 = AwsSigV4{.provider = "aws:amz:nyc3:s3", .userPassword = "AKIDEXAMPLE:secret"}};

    ASSERT_TRUE(send(request));

    const auto received = service.onlyRequest();
    EXPECT_THAT(received.header("Authorization"), StartsWith("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/"));
    EXPECT_THAT(received.header("Authorization"), HasSubstr("/nyc3/s3/aws4_request"));
    EXPECT_TRUE(received.hasHeader("X-Amz-Date"));
    EXPECT_THAT(received.header("Authorization"), ::testing::Not(HasSubstr("secret")));
}

TEST(CheckRequest, RefusesWhatCannotBeSent) {
    struct Case {
        Request request;
        std::string error;  // empty: valid
    };
    Request withBadHeaderValue{.url = "http://127.0.0.1/"};
    withBadHeaderValue.setHeader("X-Injected", "a\r\nEvil: 1");
    Request withBadHeaderName{.url = "http://127.0.0.1/"};
    withBadHeaderName.setHeader("Bad Name", "1");
    for (const auto& c : std::vector<Case>{
             {Request{.method = "GET", .url = "https://example.com/a?b=c"}, ""},
             {Request{.method = "PROPFIND", .url = "http://127.0.0.1:8080/"}, ""},
             {Request{.method = "GE T", .url = "http://127.0.0.1/"}, "invalid method \"GE T\""},
             {Request{.method = "", .url = "http://127.0.0.1/"}, "invalid method \"\""},
             {Request{.url = "://missing-scheme"}, "parse \"://missing-scheme\": "},
             {Request{.url = "http://exa mple.com/"}, "parse \"http://exa mple.com/\": "},
             {Request{.url = "file:///etc/passwd"}, "unsupported protocol scheme \"file\""},
             {Request{.url = "ftp://example.com/"}, "unsupported protocol scheme \"ftp\""},
             {withBadHeaderValue, "invalid header field value for \"X-Injected\""},
             {withBadHeaderName, "invalid header field name \"Bad Name\""},
         }) {
        const auto checked = checkRequest(c.request);
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << c.request.url << ": " << checked.error().message();
        } else {
            ASSERT_FALSE(checked) << c.request.method << " " << c.request.url;
            EXPECT_THAT(checked.error().message(), StartsWith(c.error));
        }
    }
}

TEST(RequestHeaders, SetHeaderReplacesEveryValueOfTheSameNameInAnyCase) {
    Request request;
    request.setHeader("content-type", "text/plain");
    request.setHeader("X-Other", "kept");
    request.setHeader("Content-Type", "application/json");
    EXPECT_THAT(request.headers, ElementsAre(std::pair<std::string, std::string>{"X-Other", "kept"},
                                             std::pair<std::string, std::string>{"Content-Type", "application/json"}));
}

TEST(PercentEncode, EncodesOneSegmentOrValue) {
    struct Case {
        std::string text, encoded;
    };
    for (const auto& c : std::vector<Case>{
             {"00-1A-2B-3C-4D-5E", "00-1A-2B-3C-4D-5E"},
             {"0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
             {"a.b_c~d", "a.b_c~d"},
             {"a/b", "a%2Fb"},
             {"a b+c", "a%20b%2Bc"},
             {"x?y=1&z#", "x%3Fy%3D1%26z%23"},
             {"..", ".."},
             {"%", "%25"},
             {"\xC3\xA9", "%C3%A9"},
             {"", ""},
         }) {
        EXPECT_EQ(percentEncode(c.text), c.encoded) << c.text;
    }
}

TEST(OriginsForPage, NamesOnlyTheOriginsThatAreSet) {
    test::ScopedEnv api("QV_API_ORIGIN", "http://127.0.0.1:4100");
    test::ScopedEnv auth("QV_AUTH_ORIGIN", "");
    test::ScopedEnv geocode("QV_REVERSE_GEOCODE_ORIGIN", std::nullopt);
    EXPECT_EQ(originsForPage(), (std::map<std::string, std::string>{{"api", "http://127.0.0.1:4100"}}));
    test::ScopedEnv geocodeSet("QV_REVERSE_GEOCODE_ORIGIN", "http://127.0.0.1:4300");
    EXPECT_EQ(originsForPage(), (std::map<std::string, std::string>{{"api", "http://127.0.0.1:4100"},
                                                                    {"reverseGeocode", "http://127.0.0.1:4300"}}));
}

}  // namespace
}  // namespace qv::http
