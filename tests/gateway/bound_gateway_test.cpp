// The gateway's operations as the page reaches them: through the application's method table and the loopback
// bridge, against fake servers.
#include "app/app.h"
#include "app/bound_methods.h"
#include "gateway/http_client.h"
#include "gateway_fixture.h"
#include "shell/event_hub.h"
#include "shell/loopback_bridge.h"

namespace qv::test {
namespace {

using nlohmann::json;

constexpr const char* kBridgeToken = "bridge-token-for-tests";

class BoundGatewayTest : public GatewayTest {
protected:
    BoundGatewayTest() { withStore_ = true; }

    void SetUp() override {
        GatewayTest::SetUp();
        app_ = std::make_shared<App>(AppServices{.db = db_,
                                                 .notifier = nullptr,
                                                 .screenshotFolder = home_.dataFolder() / "screenshots",
                                                 .gateway = config(),
                                                 .interfaces = interfaces_,
                                                 .machine = machine_});
        bridge_ = std::make_unique<shell::LoopbackBridge>(
            std::make_shared<const bridge::MethodTable>(boundMethods(app_)), events_, shell::Page{}, kBridgeToken);
        auto port = bridge_->start({"127.0.0.1", 0});
        ASSERT_TRUE(port) << port.error().message();
        port_ = *port;
        // Every server call answers with the path it reached, so each result shows where the call went.
        api_.otherwise([](const RecordedRequest& request) {
            return Answer{.body = json({{"reached", request.method + " " + request.path}, {"n", 3}}).dump()};
        });
        auth_.otherwise([](const RecordedRequest&) { return Answer{.body = R"({"token":"t"})"}; });
        geo_.on("GET", "/json", Answer{.body = R"({"ip":"203.0.113.7","city":"Lagos","loc":"6.4,3.3"})"});
    }

    void TearDown() override {
        bridge_->stop();
        GatewayTest::TearDown();
    }

    // The bridge's answer to one call: {"result": ...} or {"error": "..."}.
    json call(const std::string& method, json arguments) {
        http::Request request{.method = "POST",
                              .url = "http://127.0.0.1:" + std::to_string(port_) + "/__qv/call",
                              .body = json({{"method", method}, {"args", std::move(arguments)}}).dump()};
        request.setHeader("Authorization", std::string("Bearer ") + kBridgeToken);
        request.setHeader("Content-Type", "application/json");
        auto response = http::send(request);
        if (!response) {
            ADD_FAILURE() << method << ": " << response.error().message();
            return nullptr;
        }
        EXPECT_EQ(response->status, 200) << method << ": " << response->body;
        return json::parse(response->body, nullptr, false);
    }

    json reached(const std::string& methodAndPath) { return {{"result", {{"reached", methodAndPath}, {"n", 3.0}}}}; }

    shell::EventHub events_;
    std::shared_ptr<App> app_;
    std::unique_ptr<shell::LoopbackBridge> bridge_;
    int port_ = 0;
};

TEST_F(BoundGatewayTest, EveryGatewayOperationAnswersThroughTheBridge) {
    struct Case {
        std::string method;
        json arguments;
        json answer;
    };
    const std::string kiosk = "/at-dev/api/v5/attendance/kiosk";
    const std::string liveness = "/dev-aws/api/v1/liveness";
    const json deviceInfo = {{"category", "PERSONAL"},
                             {"device_code", kCode},
                             {"device_name", "DESK-01 X500"},
                             {"os", "Linux"},
                             {"type", "PC"}};
    for (const auto& c : std::vector<Case>{
             {"SetAPIBaseURL", {api_.origin() + "/"}, {{"result", nullptr}}},
             {"Login", {"ann@example.com", kPassword}, {{"result", {{"token", "t"}}}}},
             {"GetDeviceInfo", json::array(), {{"result", deviceInfo}}},
             {"CheckDeviceRegistration", {kCode, kAccessToken}, reached("GET /at-dev/api/v5/device")},
             {"RegisterDevice", {deviceInfo, kAccessToken}, reached("POST /at-dev/api/v5/device")},
             {"RegisterCommonDevice",
              {"Head Office", kCode, kBranch, kCompany, "Linux"},
              reached("POST /at-dev/api/v5/device/common/register")},
             {"CheckAccessibilityPermission", {false}, {{"result", true}}},
             {"CheckScreenCapturePermission", json::array(), {{"result", true}}},
             {"RequestScreenCapturePermission", json::array(), {{"result", nullptr}}},
             {"OpenSystemSettings", {"camera"}, {{"result", nullptr}}},
             {"GetEmployeeAnalytics", {kBranch, kAccessToken}, reached("GET /at-dev/api/v5/widget/employee/analytics")},
             {"GetAvailableActions",
              {kEmployee},
              reached(std::string("GET /at-dev/api/v5/attendance/available-actions/") + kEmployee)},
             {"GetBranchDetails", {"Ab12Cd"}, reached("GET /dev-hr/api/public/branch/Ab12Cd/")},
             {"GetEmployeeList",
              {kCompany, kBranch},
              reached(std::string("GET /dev-hr/api/public/employee/") + kCompany + "/" + kBranch + "/")},
             {"GetAlsoWorking", {kBranch}, reached("GET /at-dev/api/v5/widget/also-working")},
             {"PostCommonAttendance",
              {kEmployee, "dev-1", kCompany, "clock_in", "Lagos", ""},
              reached("POST " + kiosk)},
             {"CreateTemporaryCredentials",
              {{{"name", "liveness-check-app"}}},
              reached("POST " + liveness + "/temporary-credentials")},
             {"CreateLivenessSession", json::array(), reached("POST " + liveness)},
             // The kiosk registration above made its company and branch the session's.
             {"GetLivenessResult", {"S", 70}, reached("GET " + liveness + "/S/" + kCompany)},
             {"GetLocation",
              json::array(),
              {{"result",
                {{"city", "Lagos"}, {"country", ""}, {"ip", "203.0.113.7"}, {"loc", "6.4,3.3"}, {"region", ""}}}}},
         }) {
        EXPECT_EQ(call(c.method, c.arguments), c.answer) << c.method;
    }
    const json proxied = call("CustomRequest", {"GET", geo_.origin() + "/json", "", json::object()});
    EXPECT_EQ(proxied["result"]["status"], 200);
    EXPECT_EQ(proxied["result"]["data"]["city"], "Lagos");

    EXPECT_EQ(app_->companyUUID(), kCompany);
    EXPECT_EQ(app_->branchUUID(), kBranch);
    auto stored = db_->LoadProfileUUIDs();
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_EQ((*stored)->EmployeeUUID, "");
}

TEST_F(BoundGatewayTest, ErrorsRejectTheCallWithTheirText) {
    EXPECT_EQ(call("GetLivenessResult", {"S", 70}),
              json({{"error", "companyId is not set - call SetCompanyUUID first"}}));
    api_.on("GET", "/dev-hr/api/public/branch/Ab12Cd/", Answer{.status = 404, .body = "missing"});
    EXPECT_EQ(call("GetBranchDetails", {"Ab12Cd"}), json({{"error", "API returned status 404: missing"}}));
    const json wrongType = call("GetLivenessResult", {"S", "seventy"});
    ASSERT_TRUE(wrongType.contains("error"));
    EXPECT_EQ(wrongType["error"].get<std::string>().rfind("error parsing arguments: ", 0), 0u);
}

TEST_F(BoundGatewayTest, TheLivenessResultUsesTheSessionTheAppWasGiven) {
    EXPECT_EQ(call("SetCompanyUUID", {"C"}), json({{"result", nullptr}}));
    ASSERT_TRUE(db_->SaveProfileUUIDs("C", "B", ""));
    EXPECT_EQ(call("GetLivenessResult", {"S", 70}), reached("GET /dev-aws/api/v1/liveness/S/C"));
    EXPECT_EQ(app_->branchUUID(), "B") << "the branch loaded from the store stays in the session";
}

}  // namespace
}  // namespace qv::test
