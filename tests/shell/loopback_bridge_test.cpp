// The loopback bridge in-process, with a method table of the test's own.
#include "shell/loopback_bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "shell/bridge_client.h"
#include "shell/call_runner.h"

namespace qv::shell {
namespace {

using nlohmann::json;

constexpr const char* kToken = "bridge-test-token";

const EmbeddedFile kPage[] = {
    {"index.html", "<html><head><title>page</title></head></html>"},
    {"assets/app.js", "console.log('app')"},
};

// Each call waits until `expected` calls are inside at once, so calls that do not overlap never finish in time.
class Rendezvous {
public:
    explicit Rendezvous(int expected) : expected_(expected) {}

    Result<bridge::Json> arrive() {
        std::unique_lock lock(mutex_);
        ++inside_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return inside_ >= expected_ || released_; });
        if (inside_ < expected_) return Error("calls did not overlap");
        return bridge::Json(inside_);
    }

    bool waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return inside_ >= count; });
    }

    // Lets waiting calls go without meeting.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool released_ = false;
    const int expected_;
};

class LoopbackBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto methods = std::make_shared<bridge::MethodTable>();
        methods->add("Echo", [](const bridge::Json& args) -> Result<bridge::Json> { return args; });
        methods->add("Slow", [rendezvous = rendezvous_](const bridge::Json&) { return rendezvous->arrive(); });
        methods->add("Latin1", [](const bridge::Json& args) -> Result<bridge::Json> {
            if (args == bridge::Json{"fail"})
                return Error(
                    "API returned status 502: Passerelle \xE9"
                    "chou\xE9"
                    "e");
            return bridge::Json{{"text", "caf\xE9"}};
        });
        methods->add("Throws", [](const bridge::Json&) -> Result<bridge::Json> { throw std::runtime_error("boom"); });
        methods_ = methods;
        bridge_ = std::make_unique<LoopbackBridge>(methods_, events_, Page{kPage, {{"api", "http://127.0.0.1:4100"}}},
                                                   kToken, std::chrono::milliseconds(0));
        testing::internal::CaptureStdout();
        auto port = bridge_->start({"127.0.0.1", 0});
        const auto output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(port) << port.error().message();
        EXPECT_EQ(output, "🌐 [BRIDGE] Listening on http://127.0.0.1:" + std::to_string(*port) + "\n");
        client_ = std::make_unique<test::BridgeClient>(*port, kToken);
    }

    void TearDown() override { rendezvous_->release(); }

    std::shared_ptr<Rendezvous> rendezvous_ = std::make_shared<Rendezvous>(2);
    std::shared_ptr<const bridge::MethodTable> methods_;
    EventHub events_;
    std::unique_ptr<LoopbackBridge> bridge_;
    std::unique_ptr<test::BridgeClient> client_;
};

TEST_F(LoopbackBridgeTest, CallsAnswerWithTheirResult) {
    const auto answer = client_->call("Echo", {1, "two", nullptr});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, (json{{"result", {1, "two", nullptr}}}));
    const auto noArgs = client_->post("/__qv/call", R"({"method":"Echo"})", {});
    EXPECT_EQ(noArgs.body, (json{{"result", json::array()}}));
}

TEST_F(LoopbackBridgeTest, AnswersAndEventsAreValidUtf8AndAThrowingCallIsOnlyThatCallsError) {
    test::EventReader reader(client_->port(), kToken);
    ASSERT_TRUE(reader.waitUntilOpen());
    // The client parses the bodies strictly: invalid UTF-8 would fail it.
    const auto result = client_->call("Latin1", json::array());
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, (json{{"result", {{"text", "caf\uFFFD"}}}}));
    const auto error = client_->call("Latin1", {"fail"});
    EXPECT_EQ(error.status, 200);
    EXPECT_EQ(error.body, (json{{"error", "API returned status 502: Passerelle \uFFFDchou\uFFFDe"}}));
    const auto thrown = client_->call("Throws", json::array());
    EXPECT_EQ(thrown.status, 200);
    EXPECT_EQ(thrown.body, (json{{"error", "Throws failed: boom"}}));

    events_.publish({"window:title", {std::string("R\xE9sum\xE9")}});
    EXPECT_EQ(reader.waitForEvents(1), (std::vector<json>{{{"name", "window:title"}, {"args", {"R\uFFFDsum\uFFFD"}}}}));
    EXPECT_EQ(client_->call("Echo", {1}).body, (json{{"result", {1}}}));
}

TEST_F(LoopbackBridgeTest, TwoSlowCallsRunAtTheSameTime) {
    test::BridgeAnswer first;
    std::thread other([&] { first = client_->call("Slow", json::array()); });
    const auto second = client_->call("Slow", json::array());
    other.join();
    EXPECT_EQ(first.body, (json{{"result", 2}}));
    EXPECT_EQ(second.body, (json{{"result", 2}}));
}

TEST_F(LoopbackBridgeTest, EventsReachEveryOpenStreamInOrder) {
    test::EventReader first(client_->port(), kToken);
    test::EventReader second(client_->port(), kToken);
    ASSERT_TRUE(first.waitUntilOpen());
    ASSERT_TRUE(second.waitUntilOpen());
    events_.publish({"screenshot:status", {"Active"}});
    events_.publish({"close:confirmation", {nullptr}});
    for (auto* reader : {&first, &second}) {
        EXPECT_EQ(reader->waitForEvents(2), (std::vector<json>{{{"name", "screenshot:status"}, {"args", {"Active"}}},
                                                               {{"name", "close:confirmation"}, {"args", {nullptr}}}}));
    }
}

TEST_F(LoopbackBridgeTest, EventStreamNeedsTheToken) {
    EXPECT_EQ(client_->get("/__qv/events").status, 401);
    EXPECT_EQ(client_->get("/__qv/events?token=wrong").status, 401);
}

TEST_F(LoopbackBridgeTest, AssetsAreServedAndPagesOnlyWithTheToken) {
    const auto [assetStatus, asset] = client_->getText("/assets/app.js");
    EXPECT_EQ(assetStatus, 200);
    EXPECT_EQ(asset, "console.log('app')");
    EXPECT_EQ(client_->getText("/index.html").first, 401);
    EXPECT_EQ(client_->getText("/missing.js").first, 404);
    const auto [pageStatus, page] = client_->getText(std::string("/index.html?token=") + kToken);
    EXPECT_EQ(pageStatus, 200);
    EXPECT_EQ(page.rfind("<html><head><script>window.__qvConfig = ", 0), 0u) << page.substr(0, 100);
    EXPECT_NE(page.find(R"("origins":{"api":"http://127.0.0.1:4100"})"), std::string::npos);
}

TEST_F(LoopbackBridgeTest, StoppingEndsOpenStreamsAndWaitingCalls) {
    test::EventReader reader(client_->port(), kToken);
    ASSERT_TRUE(reader.waitUntilOpen());
    test::BridgeAnswer waiting;
    std::thread caller([&] { waiting = client_->call("Slow", json::array()); });
    ASSERT_TRUE(rendezvous_->waitForArrivals(1));
    // The lone slow call cannot finish; stopping must not wait for it beyond the grace (none here).
    bridge_->stop();
    caller.join();
    EXPECT_EQ(waiting.status, 503);
    EXPECT_TRUE(reader.waitUntilClosed());
}

// A termination signal may arrive the moment the ready line is out; that stop must still end the bridge.
TEST(LoopbackBridgeStop, EndsTheBridgeRightAfterItStarted) {
    auto methods = std::make_shared<const bridge::MethodTable>();
    EventHub events;
    for (int round = 0; round < 200; ++round) {
        LoopbackBridge bridge(methods, events, Page{kPage, {}}, kToken, std::chrono::milliseconds(0));
        testing::internal::CaptureStdout();
        const auto port = bridge.start({"127.0.0.1", 0});
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(port) << port.error().message();
        bridge.stop();
    }
}

TEST(BridgeAddress, OnlyLoopbackAddressesWithAPort) {
    struct Case {
        std::string text;
        bool valid;
        int port;
    };
    for (const auto& c : std::vector<Case>{
             {"127.0.0.1:0", true, 0},
             {"127.0.0.1:8765", true, 8765},
             {"localhost:8765", true, 8765},
             {"0.0.0.0:8765", false, 0},
             {"192.168.1.5:8765", false, 0},
             {"127.0.0.1", false, 0},
             {"127.0.0.1:http", false, 0},
             {"127.0.0.1:70000", false, 0},
         }) {
        auto address = parseBridgeAddress(c.text);
        EXPECT_EQ(address.ok(), c.valid) << c.text;
        if (address) {
            EXPECT_EQ(address->port, c.port) << c.text;
        }
    }
}

TEST(BridgeToken, MatchesOnlyTheWholeToken) {
    EXPECT_TRUE(sameToken("abc123", "abc123"));
    for (const auto* given : {"abc124", "abc12", "abc1234", "", "ABC123"}) EXPECT_FALSE(sameToken(given, "abc123"));
    EXPECT_FALSE(sameToken("", ""));
}

TEST(CallRunner, CallsOverlapAndReportOnTheirWorker) {
    Rendezvous rendezvous(2);
    auto methods = std::make_shared<bridge::MethodTable>();
    methods->add("Slow", [&](const bridge::Json&) { return rendezvous.arrive(); });
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bridge::CallOutcome> outcomes;
    for (int i = 0; i < 2; ++i) {
        runCall(methods, "Slow", bridge::Json::array(), [&](bridge::CallOutcome outcome) {
            std::lock_guard lock(mutex);
            outcomes.push_back(std::move(outcome));
            changed.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return outcomes.size() == 2; }));
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.kind, bridge::CallOutcome::Kind::Resolved) << outcome.error;
        EXPECT_EQ(outcome.result, 2);
    }
}

}  // namespace
}  // namespace qv::shell
