// The posted-message bridge with a fake web view: calls and their answers, events and the page's readiness, and
// messages the page must not be able to send.
#include "shell/page_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qv::shell {
namespace {

constexpr const char* kOrigin = "https://qv-desktop.localhost";
constexpr const char* kPage = "https://qv-desktop.localhost/index.html";

class FakePage : public PagePort {
public:
    void post(const std::string& json) override { posted.push_back(bridge::Json::parse(json)); }
    std::vector<bridge::Json> posted;
};

// The window's thread: tasks handed over from call workers wait here until the test runs them.
class WindowThread {
public:
    // Notified under the lock: the test may end as soon as the task has run, and the call's worker must not touch
    // this object after that.
    void hand(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        arrived_.notify_all();
    }
    // Runs the next task; false when none came within a generous bound.
    bool runNext() {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return !tasks_.empty(); })) return false;
        auto task = std::move(tasks_.front());
        tasks_.erase(tasks_.begin());
        lock.unlock();
        task();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::function<void()>> tasks_;
};

class PageChannelTest : public ::testing::Test {
protected:
    PageChannelTest()
        : channel_(page_, kOrigin,
                   {.onWindowThread = [this](std::function<void()> task) { window_.hand(std::move(task)); },
                    .openExternally = [this](const std::string& url) { opened_.push_back(url); }}) {
        auto methods = std::make_shared<bridge::MethodTable>();
        methods->add("Echo", [](const bridge::Json& args) -> Result<bridge::Json> { return args; });
        methods->add("Fail", [](const bridge::Json&) -> Result<bridge::Json> { return Error("no \xff luck"); });
        channel_.serve(methods);
    }

    // One call through the channel; the answer the page gets (an empty object when none came).
    bridge::Json answerTo(const std::string& message) {
        channel_.receive(kPage, message);
        EXPECT_TRUE(window_.runNext()) << "no answer came back to the window's thread";
        EXPECT_EQ(page_.posted.size(), 1u);
        return page_.posted.empty() ? bridge::Json::object() : page_.posted.back();
    }

    FakePage page_;
    WindowThread window_;
    std::vector<std::string> opened_;
    PageChannel channel_;
};

TEST_F(PageChannelTest, AnswersACallWithItsIdAndResult) {
    auto answer = answerTo(R"({"kind":"call","id":7,"method":"Echo","args":["a",1]})");
    EXPECT_EQ(answer, bridge::Json::parse(R"({"kind":"answer","id":7,"answer":{"result":["a",1]}})"));
}

TEST_F(PageChannelTest, RejectsWithTheErrorTextRepairedToUtf8) {
    auto answer = answerTo(R"({"kind":"call","id":8,"method":"Fail","args":[]})");
    EXPECT_EQ(answer["id"], 8);
    EXPECT_EQ(answer["answer"]["error"], "no \xef\xbf\xbd luck");
}

TEST_F(PageChannelTest, UnknownMethodIsRejected) {
    auto answer = answerTo(R"({"kind":"call","id":9,"method":"Nope","args":[]})");
    EXPECT_EQ(answer["answer"]["error"], "unknown method: Nope");
}

TEST_F(PageChannelTest, MalformedMessagesAreAnsweredWhenTheyNameACallAndDroppedOtherwise) {
    struct Case {
        const char* message;
        bool answered;
    };
    for (const auto& c : std::vector<Case>{
             {"not json", false},
             {"[1,2]", false},
             {R"({"id":3})", true},
             {R"({"kind":5,"id":3})", true},
             {R"({"kind":"dance","id":3})", true},
             {R"({"kind":"call","method":"Echo"})", false},
             {R"({"kind":"call","id":-1,"method":"Echo"})", false},
             {R"({"kind":"call","id":"x","method":"Echo"})", false},
             {R"({"kind":"call","id":3,"method":7})", true},
             {R"({"kind":"openURL","id":3})", true},
         }) {
        page_.posted.clear();
        channel_.receive(kPage, c.message);
        ASSERT_EQ(page_.posted.size(), c.answered ? 1u : 0u) << c.message;
        if (c.answered) {
            EXPECT_EQ(page_.posted[0]["id"], 3) << c.message;
            EXPECT_TRUE(page_.posted[0]["answer"].contains("error")) << c.message;
        }
    }
}

TEST_F(PageChannelTest, MessagesFromOtherPagesAreIgnored) {
    channel_.receive("https://example.com/", R"({"kind":"call","id":1,"method":"Echo","args":[]})");
    channel_.receive("https://example.com/", R"({"kind":"openURL","url":"https://example.com/"})");
    EXPECT_TRUE(page_.posted.empty());
    EXPECT_TRUE(opened_.empty());
}

TEST_F(PageChannelTest, EventsWaitForTheReadyPageAndANewDocumentWaitsAgain) {
    channel_.deliver({"screenshot:status", bridge::Json::array({"Active"})});
    EXPECT_TRUE(page_.posted.empty());
    channel_.receive(kPage, R"({"kind":"ready"})");
    ASSERT_EQ(page_.posted.size(), 1u);
    EXPECT_EQ(page_.posted[0], bridge::Json::parse(R"({"kind":"event","name":"screenshot:status","args":["Active"]})"));
    channel_.deliver({"close:confirmation", bridge::Json::array({nullptr})});
    EXPECT_EQ(page_.posted.size(), 2u);

    channel_.documentStarted();
    channel_.deliver({"screenshot:synced", bridge::Json::array({true})});
    EXPECT_EQ(page_.posted.size(), 2u);
    channel_.receive(kPage, R"({"kind":"ready"})");
    EXPECT_EQ(page_.posted.back()["name"], "screenshot:synced");
}

TEST_F(PageChannelTest, QueuedEventsAreBounded) {
    for (std::size_t i = 0; i < kMaxQueuedEvents + 10; ++i) channel_.deliver({"n", bridge::Json::array({i})});
    channel_.receive(kPage, R"({"kind":"ready"})");
    ASSERT_EQ(page_.posted.size(), kMaxQueuedEvents);
    EXPECT_EQ(page_.posted.front()["args"][0], 10);
}

TEST_F(PageChannelTest, OpensOnlyAllowedAddressesOutside) {
    channel_.receive(kPage, R"({"kind":"openURL","url":"https://example.com/help"})");
    channel_.receive(kPage, R"({"kind":"openURL","url":"file:///C:/Windows/notepad.exe"})");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/help"});
}

}  // namespace
}  // namespace qv::shell
