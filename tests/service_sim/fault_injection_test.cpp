// Faults injected through /__sim/faults: each shape as a client meets it, counted and cleared.
#include <future>

#include "sim_fixture.h"

namespace qv::sim::test {
namespace {

class FaultTest : public SimulatorTest {
protected:
    Answer addFaults(const json& rules) { return post("/__sim/faults", rules); }
    json faults() { return get("/__sim/faults").body; }
    int clearFaults() { return send("DELETE", "/__sim/faults").status; }

    // Waits until the only rule has been met `hits` times (the request is then held inside the simulator).
    void waitForHits(int hits) {
        while (faults().at(0).at("hits") != hits) std::this_thread::yield();
    }

    std::string branchPath() const { return "/dev-hr/api/public/branch/" + seed().branch.code + "/"; }
};

TEST_F(FaultTest, AStatusFaultAnswersItsOwnBodyForAsManyRequestsAsAsked) {
    ASSERT_EQ(addFaults({{"method", "GET"},
                         {"path", "/dev-hr/api/public/branch/.*"},
                         {"fault", "status"},
                         {"status", 502},
                         {"body", "<html><body>Bad Gateway</body></html>"},
                         {"content_type", "text/html"},
                         {"times", 2}})
                  .status,
              201);
    for (int i = 0; i < 2; ++i) {
        const auto refused = clientFor("/dev-hr").Get(branchPath(), internal());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 502);
        EXPECT_EQ(refused->body, "<html><body>Bad Gateway</body></html>");
        EXPECT_EQ(refused->get_header_value("Content-Type"), "text/html");
    }
    EXPECT_EQ(get(branchPath(), internal()).status, 200);
    EXPECT_EQ(faults(), json::array());  // used up
    json statuses = json::array();
    for (const auto& request : requests()) statuses.push_back(request.at("status"));
    EXPECT_EQ(statuses, json({502, 502, 200}));
}

TEST_F(FaultTest, AnIso88591BodyIsSentInThatCharacterSet) {
    ASSERT_EQ(addFaults({{"path", "/json"},
                         {"fault", "status"},
                         {"status", 503},
                         {"body", "Dienst vorübergehend gestört – später"},
                         {"charset", "ISO-8859-1"}})
                  .status,
              400);  // the dash has no place in ISO-8859-1
    ASSERT_EQ(addFaults({{"path", "/json"},
                         {"fault", "status"},
                         {"status", 503},
                         {"body", "Dienst vorübergehend gestört, Größe"},
                         {"charset", "ISO-8859-1"}})
                  .status,
              201);
    const auto answer = clientFor("/json").Get("/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(answer->body,
              "Dienst vor\xFC"
              "bergehend gest\xF6rt, Gr\xF6\xDF"
              "e");
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=ISO-8859-1");
}

TEST_F(FaultTest, RedirectsAndDroppedConnectionsAndTheRulesServerAndMethod) {
    ASSERT_EQ(addFaults(json::array({
                            {{"server", "auth"}, {"path", "/dev-hr/.*"}, {"fault", "status"}, {"status", 500}},
                            {{"method", "POST"}, {"path", "/dev-hr/.*"}, {"fault", "status"}, {"status", 500}},
                            {{"path", "/dev-hr/.*"},
                             {"fault", "redirect"},
                             {"status", 308},
                             {"location", "http://127.0.0.1:1/moved"},
                             {"times", 1}},
                            {{"path", "/dev-hr/.*"}, {"fault", "close"}, {"times", 1}},
                        }))
                  .status,
              201);
    const auto moved = clientFor("/dev-hr").Get(branchPath(), internal());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 308);
    EXPECT_EQ(moved->get_header_value("Location"), "http://127.0.0.1:1/moved");

    const auto dropped = clientFor("/dev-hr").Get(branchPath(), internal());
    EXPECT_FALSE(dropped) << "a body cut in half must fail the request";

    EXPECT_EQ(get(branchPath(), internal()).status, 200);  // the rules for another server and method stay unused
    const json left = faults();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].at("hits"), 0);
    EXPECT_EQ(left[1].at("hits"), 0);
}

TEST_F(FaultTest, HangsAndDelaysHoldTheRequestUntilTheRulesAreCleared) {
    for (const json& rule :
         {json{{"path", "/json"}, {"fault", "hang"}}, json{{"path", "/json"}, {"fault", "delay"}, {"seconds", 3600}}}) {
        ASSERT_EQ(addFaults(rule).status, 201);
        auto held = std::async(std::launch::async, [port = ports().geo] {
            httplib::Client client(kLoopbackHost, port);
            return client.Get("/json");
        });
        waitForHits(1);
        EXPECT_EQ(get(branchPath(), internal()).status, 200) << "other requests are answered meanwhile";
        EXPECT_EQ(clearFaults(), 200);
        const auto released = held.get();
        if (rule.at("fault") == "hang") {
            EXPECT_FALSE(released) << "a released hang ends without an answer";
        } else {
            ASSERT_TRUE(released);
            EXPECT_EQ(released->status, 200) << "a released delay goes on to the real answer";
        }
    }
}

// The request reaches its endpoint; only the answer is kept back: none until cleared, or its body a byte at a time.
TEST_F(FaultTest, AnswersHeldOrTrickledAfterTheEndpointActed) {
    ASSERT_EQ(addFaults({{"path", "/json"}, {"fault", "hold_answer"}}).status, 201);
    auto held = std::async(std::launch::async, [port = ports().geo] {
        httplib::Client client(kLoopbackHost, port);
        return client.Get("/json");
    });
    waitForHits(1);
    EXPECT_EQ(clearFaults(), 200);
    EXPECT_FALSE(held.get()) << "a held answer never comes";

    ASSERT_EQ(addFaults({{"path", "/json"}, {"fault", "trickle_answer"}, {"seconds", 0.01}, {"times", 1}}).status, 201);
    const auto trickled = clientFor("/json").Get("/json");
    ASSERT_TRUE(trickled);
    EXPECT_EQ(trickled->status, 200);
    EXPECT_TRUE(json::parse(trickled->body, nullptr, false).is_object()) << "the whole answer, only slowly";
}

TEST_F(FaultTest, WrongRulesAreRefusedAndNoneOfTheirListIsAdded) {
    struct Case {
        json rule;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{
             {{{"fault", "explode"}},
              "fault must be delay, hang, status, close, redirect, hold_answer or trickle_answer"},
             {{{"fault", "trickle_answer"}}, "seconds must be a number from 0 to 3600"},
             {{{"fault", "status"}}, "status is required"},
             {{{"fault", "status"}, {"status", 99}}, "status must be a whole number from 100 to 599"},
             {{{"fault", "delay"}}, "seconds must be a number from 0 to 3600"},
             {{{"fault", "redirect"}}, "location is required"},
             {{{"fault", "hang"}, {"path", "("}}, "path is not a regular expression"},
             {{{"fault", "hang"}, {"server", "db"}}, "server must be api, auth or geo"},
             {{{"fault", "hang"}, {"times", 0}}, "times must be a whole number from 1 to 1000000"},
             {{{"fault", "status"}, {"status", 500}, {"charset", "UTF-16"}}, "charset must be UTF-8 or ISO-8859-1"},
         }) {
        const auto answer = addFaults(json::array({{{"fault", "hang"}}, c.rule}));
        EXPECT_EQ(answer.status, 400) << c.rule.dump();
        EXPECT_EQ(answer.body.value("message", "").rfind("fault rule 2: " + c.message, 0), 0u) << answer.body.dump();
    }
    EXPECT_EQ(faults(), json::array());
}

TEST(ServiceSimFaults, StoppingReleasesAHungRequest) {
    SimConfig config;
    config.internalServiceToken = kInternalToken;
    config.widgetApiKey = kWidgetKey;
    config.logRequests = false;
    auto simulator = std::make_unique<ServiceSimulator>(config);
    const auto ports = simulator->start({});
    ASSERT_TRUE(ports.ok());
    httplib::Client control(kLoopbackHost, ports->api);
    ASSERT_EQ(control.Post("/__sim/faults", R"({"fault": "hang"})", "application/json")->status, 201);
    auto held = std::async(std::launch::async, [port = ports->api] {
        httplib::Client client(kLoopbackHost, port);
        return client.Get("/dev-hr/api/public/branch/QV7K2M/");
    });
    while (json::parse(control.Get("/__sim/faults")->body).at(0).at("hits") != 1) std::this_thread::yield();
    simulator.reset();
    EXPECT_FALSE(held.get());
}

}  // namespace
}  // namespace qv::sim::test
