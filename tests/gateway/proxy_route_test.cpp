// The core's requests follow the user's system proxy settings: through the proxy they name, and straight to the
// peer for a host their bypass list names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "gateway/http_client.h"
#include "gateway/proxy_choice.h"
#include "gateway/system_proxy_settings.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace qv::http {
namespace {

using qv::test::Answer;
using qv::test::FakeService;

// A proxy that answers for the peers it is asked about, as a forwarding proxy hands on their answers: what passed
// through it is what it recorded.
struct RecordingProxy : FakeService {
    RecordingProxy() {
        otherwise([](const test::RecordedRequest&) { return Answer{.body = "from the proxy"}; });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
};

class ProxyRoute : public ::testing::Test {
protected:
    ProxyRoute() {
        // Variables of the machine the tests run on would win over the system settings.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"}) {
            environment_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
        }
        systemProxyChoice().clear();
    }
    ~ProxyRoute() override { systemProxyChoice().clear(); }

    std::vector<std::unique_ptr<test::ScopedEnv>> environment_;
};

TEST_F(ProxyRoute, RequestsGoThroughTheSystemsProxyUnlessItsBypassNamesTheHost) {
    struct Case {
        std::string name;
        std::string bypass;
        bool throughProxy;
    };
    for (const auto& c : std::vector<Case>{
             {"no bypass", "", true},
             {"another host bypassed", "10.1.2.3", true},
             {"the host bypassed", "127.0.0.1", false},
         }) {
        FakeService peer;
        peer.on("GET", "/day", Answer{.body = "from the peer"});
        RecordingProxy proxy;
        const test::ScopedSystemProxy settings(proxy.address(), c.bypass);
        systemProxyChoice().clear();

        auto response = send(Request{.url = peer.origin() + "/day?at=1"});

        ASSERT_TRUE(response) << c.name << ": " << response.error().message();
        if (c.throughProxy) {
            EXPECT_EQ(response->body, "from the proxy") << c.name;
            // A proxy gets the whole URL in the request line.
            EXPECT_EQ(proxy.onlyRequest().path, peer.origin() + "/day") << c.name;
            EXPECT_EQ(proxy.onlyRequest().query, "at=1") << c.name;
            EXPECT_TRUE(peer.requests().empty()) << c.name;
        } else {
            EXPECT_EQ(response->body, "from the peer") << c.name;
            EXPECT_EQ(peer.onlyRequest().path, "/day") << c.name;
            EXPECT_TRUE(proxy.requests().empty()) << c.name;
        }
    }
}

// A proxy variable of libcurl's wins over the system's settings.
TEST_F(ProxyRoute, TheEnvironmentsProxyWinsOverTheSystems) {
    FakeService peer;
    RecordingProxy systemProxy;
    RecordingProxy environmentProxy;
    const test::ScopedSystemProxy settings(systemProxy.address(), "");
    const test::ScopedEnv variable("http_proxy", "http://" + environmentProxy.address());

    auto response = send(Request{.url = peer.origin() + "/day"});

    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(environmentProxy.onlyRequest().path, peer.origin() + "/day");
    EXPECT_TRUE(systemProxy.requests().empty());
    EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
}  // namespace qv::http
