// A PAC script named by the user's Internet settings, fetched and run by WinHTTP: the core's requests go where the
// script says, and a script that never comes holds a request no longer than the lookup limit.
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

using namespace std::chrono_literals;
using qv::test::Answer;
using qv::test::FakeService;

class ProxyScript : public ::testing::Test {
protected:
    ProxyScript() {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) {
            environment_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
        }
        systemProxyChoice().clear();
    }
    ~ProxyScript() override { systemProxyChoice().clear(); }

    std::vector<std::unique_ptr<test::ScopedEnv>> environment_;
};

TEST_F(ProxyScript, RequestsGoWhereTheScriptSays) {
    FakeService peer;
    peer.on("GET", "/day", Answer{.body = "from the peer"});
    FakeService proxy;
    proxy.otherwise([](const test::RecordedRequest&) { return Answer{.body = "from the proxy"}; });
    FakeService scripts;
    scripts.on("GET", "/proxy.pac",
               Answer{.body = "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
                              std::to_string(proxy.port()) + "\"; }",
                      .contentType = "application/x-ns-proxy-autoconfig"});
    const test::ScopedSystemProxy settings(test::ScopedSystemProxy::Script{scripts.origin() + "/proxy.pac"});

    auto response = send(Request{.url = peer.origin() + "/day"});

    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->body, "from the proxy");
    EXPECT_EQ(proxy.onlyRequest().path, peer.origin() + "/day");
    EXPECT_TRUE(peer.requests().empty());
}

// Wine's WinHTTP does not bound the script's download by its time-outs: the lookup limit does. (The script server
// answers once it ends, which lets the lookup's thread finish.)
TEST_F(ProxyScript, AScriptThatNeverComesSendsTheRequestDirect) {
    FakeService scripts;
    scripts.on("GET", "/proxy.pac", Answer{.body = "", .delay = std::chrono::hours(1)});
    const test::ScopedSystemProxy settings(test::ScopedSystemProxy::Script{scripts.origin() + "/proxy.pac"});
    ProxyChoice choice(platform::systemProxyFor, 500ms);

    EXPECT_EQ(choice.proxyFor("http://127.0.0.1:9/day", {}), std::nullopt);
}

}  // namespace
}  // namespace qv::http
