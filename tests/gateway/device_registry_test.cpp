#include "gateway/device_registry.h"

#include "gateway_fixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kCheckQuery = "device_code=00-1A-2B-3C-4D-5E";

class DeviceRegistryTest : public GatewayTest {
protected:
    DeviceRegistryTest() { withStore_ = true; }

    gateway::DeviceRegistry& devices() { return *gateway().devices; }

    std::map<std::string, std::string> description() {
        return {{"type", "PC"},
                {"category", "PERSONAL"},
                {"device_code", kCode},
                {"device_name", "DESK-01 X500"},
                {"os", "Linux"}};
    }

    std::vector<RecordedRequest> checks() {
        std::vector<RecordedRequest> found;
        for (const auto& request : api_.requests()) {
            if (request.method == "GET") found.push_back(request);
        }
        return found;
    }

    store::DeviceSettings storedSettings() {
        auto settings = db_->LoadDeviceSettings();
        EXPECT_TRUE(settings) << settings.error().message();
        return settings ? *settings : store::DeviceSettings{};
    }
};

TEST_F(DeviceRegistryTest, GetDeviceInfoDescribesThisPc) {
    auto info = devices().GetDeviceInfo();
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(*info, description());
}

TEST_F(DeviceRegistryTest, GetDeviceInfoFailsWithoutARealAdapter) {
    interfaces_->interfaces = std::vector<platform::NetworkInterface>{
        {.index = 1, .name = "docker0", .up = true, .loopback = false, .hardwareAddress = {1, 2, 3, 4, 5, 6}}};
    auto info = devices().GetDeviceInfo();
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message(), "failed to get MAC address: no valid network interface found");

    interfaces_->interfaces = Error("cannot list network interfaces: Permission denied");
    info = devices().GetDeviceInfo();
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().message(), "failed to get MAC address: cannot list network interfaces: Permission denied");
}

TEST_F(DeviceRegistryTest, CheckSendsTheCodeAndTheUsersTokenOnly) {
    api_.on("GET", "/at-dev/api/v5/device", Answer{.body = R"({"data":null})"});

    auto answer = devices().CheckDeviceRegistration(kCode, kAccessToken);

    ASSERT_TRUE(answer) << answer.error().message();
    const auto sent = api_.onlyRequest();
    EXPECT_EQ(sent.query, kCheckQuery);
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kAccessToken);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_THAT(sent.headerNames(), ElementsAre("authorization", "content-type", "host", "user-agent"));
    EXPECT_THAT(output(), HasSubstr("🚀 Checking device registration: " + api_.origin() + "/at-dev/api/v5/device?" +
                                    kCheckQuery + "\n"));
}

TEST_F(DeviceRegistryTest, CheckPercentEncodesTheCodeAndFollowsTheApiBase) {
    FakeService elsewhere;
    elsewhere.on("GET", "/at-dev/api/v5/device", Answer{.body = "{}"});
    gateway().general->SetAPIBaseURL(elsewhere.origin() + "/");
    ASSERT_TRUE(devices().CheckDeviceRegistration("a b/c&d", kAccessToken));
    EXPECT_EQ(elsewhere.onlyRequest().query, "device_code=a%20b%2Fc%26d");
    EXPECT_TRUE(api_.requests().empty());
}

TEST_F(DeviceRegistryTest, RegistryCallsHaveNoTimeOut) {
    api_.on("GET", "/at-dev/api/v5/device", Answer{.body = "{}", .delay = 300ms});  // beyond any shortened time-out
    auto answer = devices().CheckDeviceRegistration(kCode, kAccessToken);
    EXPECT_TRUE(answer) << answer.error().message();
}

TEST_F(DeviceRegistryTest, AnswersOfFourHundredAndAboveAreDecoratedNotFailed) {
    struct Case {
        Answer answer;
        json checkResult;
        json registerResult;
    };
    for (const auto& c : std::vector<Case>{
             {Answer{.status = 409, .body = R"({"message":"already registered"})"},
              {{"message", "already registered"},
               {"success", false},
               {"status_code", 409},
               {"error", "already registered"}},
              {{"message", "already registered"},
               {"success", false},
               {"status_code", 409},
               {"error", "already registered"}}},
             {Answer{.status = 403, .body = R"({"error":{"code":7},"message":"forbidden"})"},
              {{"message", "forbidden"}, {"success", false}, {"status_code", 403}, {"error", {{"code", 7.0}}}},
              {{"message", "forbidden"}, {"success", false}, {"status_code", 403}, {"error", {{"code", 7.0}}}}},
             {Answer{.status = 500, .body = "{}"},
              {{"success", false}, {"status_code", 500}, {"error", "Server returned status 500"}},
              {{"success", false}, {"status_code", 500}, {"error", "Registration server returned HTTP status 500"}}},
             {Answer{.status = 404, .body = R"({"message":"","success":true})"},
              {{"message", ""}, {"success", false}, {"status_code", 404}, {"error", "Server returned status 404"}},
              {{"message", ""},
               {"success", false},
               {"status_code", 404},
               {"error", "Registration server returned HTTP status 404"}}},
             {Answer{.status = 400, .body = "null"},
              {{"success", false}, {"status_code", 400}, {"error", "Server returned status 400"}},
              {{"success", false}, {"status_code", 400}, {"error", "Registration server returned HTTP status 400"}}},
         }) {
        api_.on("GET", "/at-dev/api/v5/device", c.answer);
        api_.on("POST", "/at-dev/api/v5/device", c.answer);

        auto checked = devices().CheckDeviceRegistration(kCode, kAccessToken);
        auto registered = devices().RegisterDevice(description(), kAccessToken);

        ASSERT_TRUE(checked) << checked.error().message();
        ASSERT_TRUE(registered) << registered.error().message();
        EXPECT_EQ(*checked, c.checkResult) << c.answer.body;
        EXPECT_EQ(*registered, c.registerResult) << c.answer.body;
        const std::string printed = output();
        EXPECT_THAT(printed, HasSubstr("⚠️ CheckDeviceRegistration API returned HTTP " +
                                       std::to_string(c.answer.status) + ": " + c.answer.body + "\n"));
        EXPECT_THAT(printed, HasSubstr("⚠️ RegisterDevice API returned HTTP " + std::to_string(c.answer.status) +
                                       ": " + c.answer.body + "\n"));
    }
    EXPECT_TRUE(sleeps_.empty()) << "a refused registration is not re-checked";
    EXPECT_TRUE(deviceSettings_.empty()) << "a refused answer carries no settings";
}

TEST_F(DeviceRegistryTest, RegistryFailuresUseTheirOwnTexts) {
    api_.on("GET", "/at-dev/api/v5/device", Answer{.status = 502, .body = "<html>Bad Gateway</html>"});
    auto answer = devices().CheckDeviceRegistration(kCode, kAccessToken);
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error().message(), StartsWith("error parsing response: parse error at line 1"));
    EXPECT_EQ(answer.error().cause(), nullptr) << "these texts embed the failure rather than wrap it";

    gateway().general->SetAPIBaseURL("http://127.0.0.1:1");
    answer = devices().CheckDeviceRegistration(kCode, kAccessToken);
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error().message(), StartsWith("error sending HTTP request: GET \"http://127.0.0.1:1/"));

    gateway().general->SetAPIBaseURL("not a url");
    answer = devices().RegisterDevice(description(), kAccessToken);
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error().message(), StartsWith("error creating HTTP request: parse \"not a url"));
}

TEST_F(DeviceRegistryTest, AnswersBelowFourHundredApplyTheDeviceSettings) {
    struct Case {
        std::string data;
        std::optional<std::pair<bool, std::int64_t>> applied;  // nothing: settings untouched
    };
    for (const auto& c : std::vector<Case>{
             {R"({"capture_screenshot":false,"capture_interval":15})", std::pair{false, 15}},
             {R"([{"capture_interval":10},{"capture_interval":99}])", std::pair{true, 10}},
             {R"({"capture_interval":2.9})", std::pair{true, 2}},
             {R"({"capture_interval":"7"})", std::pair{true, 5}},
             {R"({"capture_screenshot":0})", std::pair{true, 5}},
             {R"({"uuid":"d1"})", std::pair{true, 5}},
             {R"({"capture_interval":-1.5})", std::pair{true, -1}},
             {R"({"capture_interval":1e300})", std::pair{true, std::numeric_limits<std::int64_t>::max()}},
             {"[]", std::nullopt},
             {"[7]", std::nullopt},
             {"null", std::nullopt},
             {R"("text")", std::nullopt},
         }) {
        ASSERT_TRUE(db_->SaveDeviceSettings(false, 42));
        deviceSettings_.clear();
        api_.on("GET", "/at-dev/api/v5/device", Answer{.body = R"({"data":)" + c.data + "}"});

        ASSERT_TRUE(devices().CheckDeviceRegistration(kCode, kAccessToken));

        const auto stored = storedSettings();
        const auto expected = c.applied.value_or(std::pair{false, 42});
        EXPECT_EQ(stored.CaptureScreenshot, expected.first) << c.data;
        EXPECT_EQ(stored.CaptureInterval, expected.second) << c.data;
        if (c.applied) {
            EXPECT_THAT(deviceSettings_, ElementsAre(*c.applied)) << c.data;
        } else {
            EXPECT_TRUE(deviceSettings_.empty()) << c.data;
        }
    }
}

TEST_F(DeviceRegistryTest, SettingsReachTheMonitorEvenWhenTheStoreFails) {
    ASSERT_TRUE(db_->exec("DROP TABLE device_settings"));
    api_.on("GET", "/at-dev/api/v5/device", Answer{.body = R"({"data":{"capture_interval":3}})"});

    ASSERT_TRUE(devices().CheckDeviceRegistration(kCode, kAccessToken));

    EXPECT_THAT(deviceSettings_, ElementsAre(std::pair<bool, std::int64_t>{true, 3}));
    EXPECT_THAT(output(), HasSubstr("⚠️ Failed to save device settings: "));
}

TEST_F(DeviceRegistryTest, RegisterSendsExactlyTheFiveDescriptionTexts) {
    api_.on("POST", "/at-dev/api/v5/device", Answer{.status = 201, .body = R"({"data":{"uuid":"d1"}})"});
    auto partial = description();
    partial.erase("os");
    partial["extra"] = "not sent";

    auto answer = devices().RegisterDevice(partial, kAccessToken);

    ASSERT_TRUE(answer) << answer.error().message();
    const auto sent = api_.onlyRequest();
    EXPECT_EQ(sent.path, "/at-dev/api/v5/device");
    EXPECT_EQ(json::parse(sent.body), json({{"device_name", "DESK-01 X500"},
                                            {"device_code", kCode},
                                            {"type", "PC"},
                                            {"category", "PERSONAL"},
                                            {"os", ""}}));
    EXPECT_THAT(sent.headerNames(),
                ElementsAre("authorization", "content-length", "content-type", "host", "user-agent"));
    EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + kAccessToken);
    EXPECT_THAT(output(), HasSubstr("🚀 Registering device: " + api_.origin() + "/at-dev/api/v5/device\n"));
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(DeviceRegistryTest, RegistrationWithoutIdentityIsRecheckedUpToThreeTimes) {
    struct Case {
        std::string what;
        std::string registerBody;
        std::vector<Answer> checkAnswers;
        std::size_t checksMade;
        json result;
        std::string successLine;  // empty: no re-check succeeded
    };
    const Answer noRecord{.body = R"({"data":null})"};
    const Answer record{.body = R"({"data":{"uuid":"u-2","capture_interval":20}})"};
    for (const auto& c : std::vector<Case>{
             {"text uuid", R"({"data":{"uuid":"u-1"}})", {record}, 0, {{"data", {{"uuid", "u-1"}}}}, ""},
             {"text id", R"({"data":[{"id":"i-1"}]})", {record}, 0, {{"data", {{{"id", "i-1"}}}}}, ""},
             {"second check finds it",
              R"({"data":{},"message":"ok"})",
              {noRecord, record},
              2,
              {{"message", "ok"}, {"data", {{"uuid", "u-2"}, {"capture_interval", 20.0}}}},
              "✅ Device re-check succeeded on attempt 2: UUID retrieved"},
             {"numeric id only, never found",
              R"({"data":{"id":12}})",
              {noRecord, Answer{.status = 500, .body = "{}"}, Answer{.body = "[]"}},
              3,
              {{"data", {{"id", 12.0}}}},
              ""},
             {"empty uuid",
              R"({"data":{"uuid":""}})",
              {record},
              1,
              {{"data", {{"uuid", "u-2"}, {"capture_interval", 20.0}}}},
              "✅ Device re-check succeeded on attempt 1: UUID retrieved"},
             {"null answer",
              "null",
              {record},
              1,
              {{"data", {{"uuid", "u-2"}, {"capture_interval", 20.0}}}},
              "✅ Device re-check succeeded on attempt 1: UUID retrieved"},
         }) {
        FakeService service;
        gateway().general->SetAPIBaseURL(service.origin());
        service.on("POST", "/at-dev/api/v5/device", Answer{.body = c.registerBody});
        service.on("GET", "/at-dev/api/v5/device", c.checkAnswers);
        sleeps_.clear();
        output();

        auto answer = devices().RegisterDevice(description(), kAccessToken);

        ASSERT_TRUE(answer) << c.what << ": " << answer.error().message();
        EXPECT_EQ(*answer, c.result) << c.what;
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), c.checksMade + 1) << c.what;
        for (std::size_t i = 1; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].query, kCheckQuery) << c.what;
            EXPECT_EQ(requests[i].header("Authorization"), std::string("Bearer ") + kAccessToken) << c.what;
        }
        EXPECT_EQ(sleeps_, std::vector<std::chrono::milliseconds>(c.checksMade, 300ms)) << c.what;
        const std::string printed = output();
        const bool rechecked = c.checksMade > 0;
        EXPECT_EQ(printed.find("🔄 RegisterDevice response missing device UUID. Performing automatic recheck...\n") !=
                      std::string::npos,
                  rechecked)
            << c.what;
        if (c.successLine.empty()) {
            EXPECT_THAT(printed, Not(HasSubstr("re-check succeeded"))) << c.what;
        } else {
            EXPECT_THAT(printed, HasSubstr(c.successLine + "\n")) << c.what;
        }
    }
}

TEST_F(DeviceRegistryTest, RecheckAppliesTheSettingsOfItsAnswerAgain) {
    api_.on("POST", "/at-dev/api/v5/device", Answer{.body = R"({"data":{"capture_interval":8}})"});
    api_.on("GET", "/at-dev/api/v5/device", Answer{.body = R"({"data":{"uuid":"u","capture_interval":9}})"});

    ASSERT_TRUE(devices().RegisterDevice(description(), kAccessToken));

    EXPECT_THAT(deviceSettings_,
                ElementsAre(std::pair<bool, std::int64_t>{true, 8}, std::pair<bool, std::int64_t>{true, 9}));
    EXPECT_EQ(storedSettings().CaptureInterval, 9);
}

TEST_F(DeviceRegistryTest, KioskRegistrationGoesToTheBuiltInOriginWithoutCredentials) {
    FakeService elsewhere;
    gateway().general->SetAPIBaseURL(elsewhere.origin());
    machine_->machineModel = std::nullopt;
    api_.on("POST", "/at-dev/api/v5/device/common/register", Answer{.status = 201, .body = R"({"data":{"uuid":"k"}})"});

    auto answer = devices().RegisterCommonDevice("Head Office", kCode, kBranch, kCompany, "windows");

    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(*answer, json({{"data", {{"uuid", "k"}}}}));
    EXPECT_TRUE(elsewhere.requests().empty());
    const auto sent = api_.onlyRequest();
    const std::string body = std::string(R"({"branch_uuid":")") + kBranch +
                             R"(","category":"COMMON","company_uuid":")" + kCompany + R"(","device_code":")" + kCode +
                             R"j(","device_name":"Head Office - DESK-01 (WINDOWS)","os":"WINDOWS","type":"PC"})j";
    EXPECT_EQ(sent.body, body);
    EXPECT_THAT(sent.headerNames(), ElementsAre("content-length", "content-type", "host", "user-agent"));
    const std::string printed = output();
    EXPECT_THAT(printed,
                HasSubstr(std::string("🔍 [DEVICE] Registration payload: device_name=Head Office - DESK-01 "
                                      "(WINDOWS), device_code=") +
                          kCode + ", branch_uuid=" + kBranch + ", company_uuid=" + kCompany + ", os=WINDOWS\n"));
    EXPECT_THAT(printed, HasSubstr("🔍 [DEVICE] JSON payload: " + body + "\n"));
    EXPECT_THAT(
        printed,
        HasSubstr(std::string("✅ [DEVICE] Device registered successfully - Name: Head Office, Code: ") + kCode + "\n"));
    EXPECT_THAT(profiles_, ElementsAre(std::tuple<std::string, std::string, std::string>{kCompany, kBranch, ""}));
}

TEST_F(DeviceRegistryTest, KioskNameHoldingTheComputerNameStaysAsGiven) {
    api_.on("POST", "/at-dev/api/v5/device/common/register", Answer{.body = "{}"});
    ASSERT_TRUE(devices().RegisterCommonDevice("desk-01 x500 reception", kCode, kBranch, kCompany, "darwin"));
    const auto sent = json::parse(api_.onlyRequest().body);
    EXPECT_EQ(sent["device_name"], "desk-01 x500 reception");
    EXPECT_EQ(sent["os"], "MAC");
}

TEST_F(DeviceRegistryTest, KioskRegistrationFailures) {
    struct Case {
        Answer answer;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {Answer{.status = 400, .body = R"({"message":"bad branch"})"},
              R"(API returned status 400: {"message":"bad branch"})"},
             {Answer{.status = 204}, "API returned status 204: "},
             {Answer{.body = "<html></html>"}, "error parsing response: parse error"},
             {Answer{.body = "{}", .delay = 10s}, "failed to register device: POST \""},
         }) {
        api_.on("POST", "/at-dev/api/v5/device/common/register", c.answer);
        auto answer = devices().RegisterCommonDevice("Head Office", kCode, kBranch, kCompany, "Linux");
        ASSERT_FALSE(answer) << c.error;
        EXPECT_THAT(answer.error().message(), StartsWith(c.error));
    }
    EXPECT_TRUE(profiles_.empty());
}

}  // namespace
}  // namespace qv::test
