#include "gateway/proxy_choice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "support/temp_home.h"

namespace qv::http {
namespace {

using namespace std::chrono_literals;
using platform::ProxyTarget;

#ifdef _WIN32
constexpr bool kNamesIgnoreCase = true;
#else
constexpr bool kNamesIgnoreCase = false;
#endif

// Stands in for the system's settings: answers what the test set, counts the lookups and can hold them back.
struct FakeSettings {
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    std::string proxy = "http://10.0.0.1:3128";
    std::optional<std::string> failure;
    std::vector<ProxyTarget> asked;

    ProxyChoice::Lookup lookup(const std::shared_ptr<FakeSettings>& self) {
        return [self](const ProxyTarget& target) -> Result<std::string> {
            std::unique_lock lock(self->mutex);
            self->asked.push_back(target);
            self->released.wait(lock, [&] { return !self->holding; });
            if (self->failure) return Error(*self->failure);
            return self->proxy;
        };
    }
    std::size_t lookups() {
        std::lock_guard lock(mutex);
        return asked.size();
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }
};

class ProxyChoiceTest : public ::testing::Test {
protected:
    ProxyChoiceTest() {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            environment_.push_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
        }
    }
    // Lets a lookup that the test held back end before the fake goes.
    ~ProxyChoiceTest() override { settings->release(); }

    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::vector<std::unique_ptr<test::ScopedEnv>> environment_;
};

TEST_F(ProxyChoiceTest, AsksTheSystemOncePerPeerWithTheUrlsParts) {
    ProxyChoice choice(settings->lookup(settings));

    EXPECT_EQ(choice.proxyFor("https://API.example.test/a?b=1", {}), "http://10.0.0.1:3128");
    EXPECT_EQ(choice.proxyFor("https://api.example.test:443/other", {}), "http://10.0.0.1:3128");
    EXPECT_EQ(choice.proxyFor("http://api.example.test/a", {}), "http://10.0.0.1:3128");
    EXPECT_EQ(choice.proxyFor("http://[::1]:8080/", {}), "http://10.0.0.1:3128");

    std::lock_guard lock(settings->mutex);
    ASSERT_EQ(settings->asked.size(), 3u);
    EXPECT_EQ(settings->asked[0].url, "https://API.example.test/a?b=1");
    EXPECT_EQ(settings->asked[0].scheme, "https");
    EXPECT_EQ(settings->asked[0].host, "api.example.test");
    EXPECT_EQ(settings->asked[0].port, 443);
    EXPECT_EQ(settings->asked[1].port, 80);
    EXPECT_EQ(settings->asked[2].host, "::1");
    EXPECT_EQ(settings->asked[2].port, 8080);
}

// A direct connection and a lookup that failed both leave libcurl to the environment, which names no proxy here.
TEST_F(ProxyChoiceTest, DirectOrUnreadableSettingsGiveNoProxy) {
    settings->proxy = "";
    ProxyChoice direct(settings->lookup(settings));
    EXPECT_EQ(direct.proxyFor("https://peer.test/", {}), std::nullopt);

    settings->failure = "no settings";
    ProxyChoice failing(settings->lookup(settings));
    EXPECT_EQ(failing.proxyFor("https://peer.test/", {}), std::nullopt);
}

TEST_F(ProxyChoiceTest, AVariableOfLibcurlsForTheSchemeWinsWithoutAskingTheSystem) {
    struct Case {
        const char* variable;
        std::string url;
        bool wins;
    };
    for (const auto& c : std::vector<Case>{
             {"https_proxy", "https://peer.test/", true},
             {"HTTPS_PROXY", "https://peer.test/", true},
             {"http_proxy", "http://peer.test/", true},
             {"all_proxy", "http://peer.test/", true},
             {"ALL_PROXY", "https://peer.test/", true},
             {"http_proxy", "https://peer.test/", false},
             {"https_proxy", "http://peer.test/", false},
             // libcurl does not read it on Linux; Windows' variable names know no letter case.
             {"HTTP_PROXY", "http://peer.test/", kNamesIgnoreCase},
         }) {
        const test::ScopedEnv variable(c.variable, "http://127.0.0.1:9");
        ProxyChoice choice(settings->lookup(settings));
        const auto before = settings->lookups();

        const auto proxy = choice.proxyFor(c.url, {});

        EXPECT_EQ(proxy.has_value(), !c.wins) << c.variable << " " << c.url;
        EXPECT_EQ(settings->lookups() - before, c.wins ? 0u : 1u) << c.variable << " " << c.url;
    }
}

// A changed setting is followed: a choice older than its lifetime, or every choice after clear(), is looked up again.
TEST_F(ProxyChoiceTest, AnAgedOrClearedChoiceIsLookedUpAgain) {
    ProxyChoice ageing(settings->lookup(settings), kProxyLookupLimit, 0ms);
    ProxyChoice lasting(settings->lookup(settings));
    EXPECT_EQ(ageing.proxyFor("https://peer.test/", {}), "http://10.0.0.1:3128");
    EXPECT_EQ(lasting.proxyFor("https://peer.test/", {}), "http://10.0.0.1:3128");

    settings->proxy = "http://10.0.0.2:8080";
    EXPECT_EQ(ageing.proxyFor("https://peer.test/", {}), "http://10.0.0.2:8080");
    EXPECT_EQ(lasting.proxyFor("https://peer.test/", {}), "http://10.0.0.1:3128");
    lasting.clear();
    EXPECT_EQ(lasting.proxyFor("https://peer.test/", {}), "http://10.0.0.2:8080");
}

// Settings that do not answer (a PAC script that never comes) hold a request no longer than the lookup limit; the
// requests after it do not wait again nor start more lookups.
TEST_F(ProxyChoiceTest, ALookupThatDoesNotAnswerHoldsRequestsNoLongerThanTheLimit) {
    settings->holding = true;
    ProxyChoice choice(settings->lookup(settings), 50ms);

    EXPECT_EQ(choice.proxyFor("https://peer.test/", {}), std::nullopt);
    EXPECT_EQ(choice.proxyFor("https://peer.test/", {}), std::nullopt);
    EXPECT_EQ(settings->lookups(), 1u);

    settings->release();
    choice.clear();
    EXPECT_EQ(choice.proxyFor("https://peer.test/", {}), "http://10.0.0.1:3128");
}

TEST_F(ProxyChoiceTest, AWaitEndsWhenTheRequestIsCancelledOrItsDeadlinePasses) {
    settings->holding = true;
    ProxyChoice choice(settings->lookup(settings), std::chrono::hours(1));
    std::stop_source cancelled;
    cancelled.request_stop();

    EXPECT_EQ(choice.proxyFor("https://peer.test/", cancelled.get_token()), std::nullopt);
    EXPECT_EQ(choice.proxyFor("https://peer.test/", {}, ProxyChoice::Clock::now()), std::nullopt);
}

}  // namespace
}  // namespace qv::http
