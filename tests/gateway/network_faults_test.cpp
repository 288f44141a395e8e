// The gateway's calls on a network that misbehaves: silent servers and redirects.
#include "gateway_fixture.h"
#include "support/silent_peer.h"

namespace qv::test {
namespace {

using ::testing::StartsWith;

class NetworkFaultsTest : public GatewayTest {
protected:
    NetworkFaultsTest() { withStore_ = true; }
};

// Calls that have no time limit of their own still end when the server goes silent, with their own send text.
TEST_F(NetworkFaultsTest, CallsWithoutATimeLimitEndOnASilentServer) {
    SilentPeer silent;
    ScopedEnv stall("QV_STALL_SECONDS", "0.3");
    gateway().general->SetAPIBaseURL(silent.origin());
    const std::string stalled = "connection stalled: nothing received or sent for 0.3 s";
    struct Case {
        std::string name;
        std::function<Result<nlohmann::json>()> call;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"CheckDeviceRegistration",
              [&] { return gateway().devices->CheckDeviceRegistration(kCode, kAccessToken); },
              "error sending HTTP request: GET \"" + silent.origin() + "/at-dev/api/v5/device?device_code=" + kCode +
                  "\": " + stalled},
             {"CreateLivenessSession", [&] { return gateway().liveness->CreateLivenessSession(); },
              "error sending HTTP request: POST \"" + silent.origin() + "/dev-aws/api/v1/liveness\": " + stalled},
         }) {
        auto answer = c.call();
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().message(), c.error) << c.name;
    }
    auto location = gateway::LocationService(silent.origin()).GetCurrentLocation();
    ASSERT_FALSE(location);
    EXPECT_EQ(location.error().message(), "GET \"" + silent.origin() + "/json\": " + stalled);
}

TEST_F(NetworkFaultsTest, RedirectedCallsGetTheirAnswerFromTheNewPlace) {
    api_.on("GET", "/at-dev/api/v5/widget/also-working",
            Answer{.status = 301, .body = "", .headers = {{"Location", "/moved/also-working"}}});
    api_.on("GET", "/moved/also-working", Answer{.body = R"({"data":[]})"});
    auto working = gateway().workforce->GetAlsoWorking(kBranch);
    ASSERT_TRUE(working) << working.error().message();
    EXPECT_EQ(*working, (nlohmann::json{{"data", nlohmann::json::array()}}));

    api_.on("POST", "/form", Answer{.status = 302, .body = "", .headers = {{"Location", "/done"}}});
    api_.on("GET", "/done", Answer{.status = 200, .body = R"({"ok":1})"});
    auto custom = gateway().general->CustomRequest("POST", api_.origin() + "/form", "{}", {});
    ASSERT_TRUE(custom) << custom.error().message();
    EXPECT_EQ((*custom)["status"], 200);
    EXPECT_EQ((*custom)["data"], (nlohmann::json{{"ok", 1}}));
}

}  // namespace
}  // namespace qv::test
