// The real program in headless mode, driven through its loopback bridge against a temporary home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "platform/data_protector.h"
#include "shell/app_process.h"
#include "shell/bridge_client.h"
#include "store/database.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace qv::test {
namespace {

using nlohmann::json;

constexpr const char* kToken = "test-token-3f9a";

class HeadlessApp : public ::testing::Test {
protected:
    std::map<std::string, std::string> environment(const std::map<std::string, std::string>& settings = {}) const {
        std::map<std::string, std::string> environment{
            {"HOME", home_.path().string()},
            {"APPDATA", home_.path().string()},
            {"QV_HEADLESS", "1"},
            {"QV_BRIDGE_ADDR", "127.0.0.1:0"},
            {"QV_BRIDGE_TOKEN", kToken},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"DISPLAY", ""},
        };
        environment.insert(settings.begin(), settings.end());
        return environment;
    }

    void start(const std::map<std::string, std::string>& settings = {}) {
        process_ = std::make_unique<AppProcess>(QV_DESKTOP_BINARY, environment(settings), home_.path());
        const auto port = process_->waitForBridge();
        ASSERT_TRUE(port) << process_->standardOutput() << process_->standardError();
        client_ = std::make_unique<BridgeClient>(*port, kToken);
    }

    // Rows written through the store the program will open.
    void insertActivities(int count) {
        auto db = store::InitDB(platform::makeDataProtector(home_.dataFolder()));
        ASSERT_TRUE(db) << db.error().message();
        for (int i = 0; i < count; ++i) {
            // Out of order on purpose: the query must sort by time, not by id.
            const int minute = (i * 7) % count;
            char timestamp[64];
            std::snprintf(timestamp, sizeof timestamp, "2026-03-05 08:%02d:00.5 +0000 UTC", minute);
            auto inserted = (*db)->exec(
                "INSERT INTO activities (timestamp, app_title, idle_time, mouse_clicks, key_presses, app_usage, "
                "screenshot_url) VALUES (?, ?, 0, ?, 0, '{}', '')",
                {std::string(timestamp), "minute " + std::to_string(minute), std::int64_t{minute}});
            ASSERT_TRUE(inserted) << inserted.error().message();
        }
    }

    ScopedEnv noSecretService_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    TempHome home_;
    std::unique_ptr<AppProcess> process_;
    std::unique_ptr<BridgeClient> client_;
};

TEST_F(HeadlessApp, FirstStartCreatesTheStoreRestoresNothingAndQuitAppEndsWithStatusZero) {
    start();
    ASSERT_TRUE(process_->waitForOutput("⚠️ AWS service not available - screenshot uploads disabled"));
    const auto output = process_->standardOutput();
    EXPECT_NE(output.find("ℹ️ No profile UUIDs found in database - login required\n"), std::string::npos);
    EXPECT_NE(
        output.find("ℹ️ No attendance context found - screenshots will be captured but not synced to backend\n"),
        std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home_.dataFolder() / "qv_app.db"));

    const auto quit = client_->call("QuitApp", json::array());
    EXPECT_EQ(quit.status, 200);
    EXPECT_EQ(quit.body, (json{{"result", nullptr}}));
    EXPECT_EQ(process_->waitForExit(), 0);
    EXPECT_EQ(process_->standardError(), "");
}

TEST_F(HeadlessApp, EveryBoundMethodAnswers) {
    start();
    struct Case {
        std::string method;
        json args;
        json result;
    };
    for (const auto& c : std::vector<Case>{
             {"Greet", {"Ada"}, "Hello Ada, It's show time!"},
             {"IsFolderVerified", json::array(), false},
             {"IsCommonMode", json::array(), false},
             {"SetCompanyUUID", {"company"}, nullptr},
             {"SetProfileUUIDs", {"company", "branch", "employee"}, nullptr},
             {"SetAttendanceContext", {"access", "device", "day", "refresh"}, nullptr},
             {"SetAttendanceStatus", {"Working", "day"}, nullptr},
             {"SetCommonMode", {false}, nullptr},
             {"GetRecentActivities", json::array(), nullptr},
             {"LogError", {"page failed"}, nullptr},
             {"MinimizeToTray", json::array(), nullptr},
             {"RestoreFromTray", json::array(), nullptr},
         }) {
        const auto answer = client_->call(c.method, c.args);
        EXPECT_EQ(answer.status, 200) << c.method;
        EXPECT_EQ(answer.body, (json{{"result", c.result}})) << c.method;
    }
    const auto missing = client_->call("ReadScreenshotAsBase64", {(home_.dataFolder() / "screenshots/x.png").string()});
    EXPECT_EQ(missing.status, 200);
    EXPECT_TRUE(missing.body.contains("error")) << missing.body;
}

TEST_F(HeadlessApp, WrongArgumentsAreRejectedAndChangeNothing) {
    start();
    struct Case {
        std::string method;
        json args;
    };
    for (const auto& c : std::vector<Case>{
             {"SetCommonMode", json::array()},
             {"SetCommonMode", {true, true}},
             {"SetCommonMode", {"yes"}},
             {"SetCommonMode", {1}},
             {"SetCompanyUUID", {42}},
             {"SetProfileUUIDs", {"company", "branch"}},
             {"Greet", {json::object()}},
         }) {
        const auto answer = client_->call(c.method, c.args);
        EXPECT_EQ(answer.status, 200) << c.method << c.args;
        ASSERT_TRUE(answer.body.contains("error")) << c.method << c.args;
        EXPECT_EQ(answer.body["error"].get<std::string>().rfind("error parsing arguments: ", 0), 0u) << answer.body;
    }
    EXPECT_EQ(client_->call("IsCommonMode", json::array()).body, (json{{"result", false}}));
    EXPECT_EQ(process_->standardOutput().find("CompanyUUID set to"), std::string::npos);
    EXPECT_EQ(process_->standardOutput().find("Profile UUIDs set"), std::string::npos);
}

TEST_F(HeadlessApp, RequestsAreCheckedForMethodTokenAndHost) {
    start();
    const std::string call = json{{"method", "Greet"}, {"args", {"x"}}}.dump();
    const std::string own = "http://127.0.0.1:" + std::to_string(client_->port());
    struct Case {
        std::string name;
        std::string body;
        std::map<std::string, std::string> headers;
        int status;
    };
    for (const auto& c : std::vector<Case>{
             {"own page", call, {{"Origin", own}}, 200},
             {"unknown method", json{{"method", "Nope"}, {"args", json::array()}}.dump(), {}, 404},
             {"wrong token", call, {{"Authorization", "Bearer wrong-token-3f9a"}}, 401},
             {"no token", call, {{"Authorization", ""}}, 401},
             {"token of another scheme", call, {{"Authorization", std::string("Basic ") + kToken}}, 401},
             {"foreign host", call, {{"Host", "evil.example:80"}}, 403},
             {"localhost instead of the bridge's address", call, {{"Host", "localhost:1"}}, 403},
             {"foreign origin", call, {{"Origin", "http://evil.example"}}, 403},
             {"not JSON", "{", {}, 400},
         }) {
        const auto answer = client_->post("/__qv/call", c.body, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    }
    EXPECT_EQ(client_->call("Nope", json::array()).body, (json{{"error", "unknown method: Nope"}}));
}

// A server whose answers are in another encoding or absurdly deep, and a page that calls badly: every call gets its
// answer, and the program keeps serving.
TEST_F(HeadlessApp, NoAnswerOrCallFromOutsideEndsTheProgram) {
    FakeService server;
    const std::string latin1Page =
        "<h1>Passerelle \xE9"
        "chou\xE9"
        "e</h1>";
    const std::string deepArray = std::string(100'000, '[') + std::string(100'000, ']');
    std::string deepObject;
    for (int i = 0; i < 100'000; ++i) deepObject += R"({"a":)";
    deepObject += "null" + std::string(100'000, '}');
    server.on("GET", "/latin1", Answer{.body = "caf\xE9", .contentType = "text/plain; charset=iso-8859-1"});
    server.on("GET", "/deep-array", Answer{.body = deepArray});
    server.on("GET", "/deep-object", Answer{.body = deepObject});
    server.on("GET", "/at-dev/api/v5/attendance/available-actions/E", Answer{.status = 502, .body = latin1Page});
    server.on("GET", "/dev-hr/api/public/branch/ARRAY1/", Answer{.body = deepArray});
    server.on("GET", "/dev-hr/api/public/branch/OBJECT/", Answer{.body = deepObject});
    start({{"QV_API_ORIGIN", server.origin()}});

    const auto customRequest = [&](const std::string& path) {
        return client_->call("CustomRequest", {"GET", server.origin() + path, "", json::object()});
    };
    const auto latin1 = customRequest("/latin1");
    EXPECT_EQ(latin1.body["result"]["text"], "caf\uFFFD") << latin1.body;
    EXPECT_EQ(client_->call("GetAvailableActions", {"E"}).body,
              (json{{"error", "API returned status 502: <h1>Passerelle \uFFFDchou\uFFFDe</h1>"}}));
    // Too deep to be data: the page gets the body as text, as for any body that is not a JSON object or array.
    for (const auto& [path, body] : {std::pair{"/deep-array", &deepArray}, {"/deep-object", &deepObject}}) {
        const auto deep = customRequest(path);
        EXPECT_FALSE(deep.body["result"].contains("data")) << path;
        EXPECT_EQ(deep.body["result"]["text"], *body) << path;
    }
    for (const char* code : {"ARRAY1", "OBJECT"}) {
        EXPECT_EQ(client_->call("GetBranchDetails", {code}).body,
                  (json{{"error", "error parsing response: JSON nested deeper than 512 levels"}}))
            << code;
    }

    struct Case {
        std::string name;
        std::string body;
        int status;
        std::string error;
    };
    const std::string hugeCall = R"({"method": "LogError", "args": [")" + std::string(20'000'000, 'x') + R"("]})";
    for (
        const auto& c : std::vector<Case>{
            {"wrong argument type", R"({"method": "GetBranchDetails", "args": [{"code": 1}]})", 200,
             "error parsing arguments: argument 1: expected text, got object"},
            {"arguments not a list", R"({"method": "Greet", "args": "Ada"})", 200,
             "error parsing arguments: arguments must be a list"},
            {"unknown method", R"({"method": "DropTables", "args": []})", 404, "unknown method: DropTables"},
            {"method not a text", R"({"method": ["Greet"], "args": []})", 400,
             R"(body must be {"method": "Name", "args": [...]}: message names no method)"},
            {"deep arguments", R"({"method": "Greet", "args": )" + deepArray + "}", 400,
             R"(body must be {"method": "Name", "args": [...]}: message is not JSON: JSON nested deeper than 512 levels)"},
            {"20 MB argument", hugeCall, 400,
             R"(body must be {"method": "Name", "args": [...]}: message of )" + std::to_string(hugeCall.size()) +
                 " bytes is larger than the limit of 16777216 bytes"},
        }) {
        const auto answer = client_->post("/__qv/call", c.body, {});
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, (json{{"error", c.error}})) << c.name;
    }

    // Three hundred calls at once, each answered with its own result.
    std::vector<BridgeAnswer> answers(300);
    {
        std::vector<std::jthread> callers;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            callers.emplace_back([&, i] { answers[i] = client_->call("Greet", {std::to_string(i)}); });
        }
    }
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].body, (json{{"result", "Hello " + std::to_string(i) + ", It's show time!"}})) << i;
    }
    EXPECT_EQ(client_->call("QuitApp", json::array()).status, 200);
    EXPECT_EQ(process_->waitForExit(), 0) << process_->standardError();
}

TEST_F(HeadlessApp, RecentActivitiesAreNullWhenEmptyAndTheNewestTwentyOtherwise) {
    start();
    EXPECT_EQ(client_->call("GetRecentActivities", json::array()).body, (json{{"result", nullptr}}));
    process_->signal(SIGTERM);
    ASSERT_EQ(process_->waitForExit(), 0);

    insertActivities(25);
    start();
    const auto answer = client_->call("GetRecentActivities", json::array());
    ASSERT_TRUE(answer.body["result"].is_array()) << answer.body;
    const auto& rows = answer.body["result"];
    ASSERT_EQ(rows.size(), 20u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["app_title"], "minute " + std::to_string(24 - i));
        EXPECT_EQ(rows[i]["upload_status"], "pending");
    }
    EXPECT_EQ(rows[0]["timestamp"], "2026-03-05T08:24:00.5Z");
}

TEST_F(HeadlessApp, LogErrorAppendsOneLinePerCallToAPrivateLogInTheDataFolder) {
    start();
    client_->call("LogError", {"first failure"});
    client_->call("LogError", {"second failure"});
    const auto log = home_.dataFolder() / "frontend_error.log";
    EXPECT_EQ(readFile(log), "first failure\nsecond failure\n");
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "frontend_error.log")) << "the working directory";
    EXPECT_TRUE(process_->waitForOutput("[FRONTEND ERROR] second failure\n"));
}

TEST_F(HeadlessApp, OptionsThatAnswerEndWithoutDisplayBridgeOrDataFolder) {
    struct Case {
        std::string option;
        int status;
        std::string output, error;
    };
    for (const auto& c : std::vector<Case>{
             {"--version", 0, "qv-desktop " QV_TEST_VERSION "\n", ""},
             {"--help", 0, "Usage: qv-desktop [--minimized]\n", ""},
             {"--minimised", 2, "", "qv-desktop: unrecognized option '--minimised'\n"},
         }) {
        // Not headless and no display: any attempt to run would fail or open something.
        const auto ran = runProcess({QV_DESKTOP_BINARY, c.option}, environment({{"QV_HEADLESS", ""}}), home_.path());
        EXPECT_EQ(ran.exitStatus, c.status) << c.option;
        EXPECT_TRUE(ran.standardOutput.starts_with(c.output)) << c.option << ": " << ran.standardOutput;
        EXPECT_TRUE(ran.standardError.starts_with(c.error)) << c.option << ": " << ran.standardError;
        EXPECT_EQ(ran.standardOutput.find("Listening"), std::string::npos) << c.option;
        EXPECT_FALSE(std::filesystem::exists(home_.dataFolder())) << c.option;
        EXPECT_FALSE(std::filesystem::exists(home_.path() / "Velmora")) << c.option;
    }
}

TEST_F(HeadlessApp, TerminationSignalsEndTheProgram) {
    for (const int number : {SIGTERM, SIGINT}) {
        start();
        process_->signal(number);
        EXPECT_EQ(process_->waitForExit(), 0) << number;
    }
}

TEST_F(HeadlessApp, ASecondStartOnTheSameHomeEndsAtOnceAndAKilledInstanceLeavesNoLock) {
    start();
    const auto second = runProcess({QV_DESKTOP_BINARY}, environment(), home_.path());
    EXPECT_EQ(second.exitStatus, 0);
    const std::string line = "ℹ️ Quorvane is already running for this user (" + home_.dataFolder().string() +
                             ") - not starting a second instance\n";
    EXPECT_TRUE(second.standardOutput.ends_with(line)) << second.standardOutput;
    EXPECT_EQ(second.standardOutput.find("[DB] Store ready"), std::string::npos) << "no second store, no second core";
    EXPECT_EQ(client_->call("Greet", {"still here"}).body, (json{{"result", "Hello still here, It's show time!"}}));

    // The lock goes with the process, however it ends.
    process_->signal(SIGKILL);
    process_->waitForExit();
    start();
    EXPECT_EQ(client_->call("Greet", {"again"}).status, 200);
}

TEST_F(HeadlessApp, QuitAppDuringASlowRecordEndsTheProcessWithoutWaitingForIt) {
    // Object store and API server in one fake; the record is answered only long after any time-out of the client.
    FakeService service;
    service.on("POST", "/at-dev/api/v5/screenshots",
               Answer{.status = 201, .body = "{}", .delay = std::chrono::hours(1)});
    service.otherwise([](const RecordedRequest&) { return Answer{.status = 200, .body = ""}; });
    {
        auto db = store::InitDB(platform::makeDataProtector(home_.dataFolder()));
        ASSERT_TRUE(db) << db.error().message();
        ASSERT_TRUE((*db)->SaveProfileUUIDs("company", "branch", "employee"));
        ASSERT_TRUE((*db)->SaveAttendanceContext("access", "device", "day", ""));
        const auto shot = home_.dataFolder() / "shot_1_display_0.png";
        writeFile(shot, "not even a PNG: uploaded as it is");
        ASSERT_TRUE(
            (*db)->exec("INSERT INTO activities (app_title, idle_time, mouse_clicks, key_presses, app_usage, "
                        "screen_paths, day_identifier, company_uuid, branch_uuid, employee_uuid) VALUES "
                        "('Editor', 0, 0, 0, '{}', ?, 'day', 'company', 'branch', 'employee')",
                        {json::array({shot.string()}).dump()}));
    }
    process_ = std::make_unique<AppProcess>(
        QV_DESKTOP_BINARY,
        [&] {
            auto environment = this->environment();
            environment.insert({{"QV_API_ORIGIN", service.origin()},
                                {"QV_SPACES_ENDPOINT", service.origin()},
                                {"QV_SPACES_PATH_STYLE", "1"},
                                {"SPACES_ACCESS_KEY_ID", "AKIAEXAMPLE"},
                                {"SPACES_SECRET_ACCESS_KEY", "secret"},
                                {"QV_TIME_SCALE", "300"}});
            return environment;
        }(),
        home_.path());
    const auto port = process_->waitForBridge();
    ASSERT_TRUE(port) << process_->standardOutput();
    ASSERT_TRUE(process_->waitForOutput("📡 [API] Calling backend API for activity 1")) << process_->standardOutput();

    BridgeClient(*port, kToken).call("QuitApp", json::array());

    // Far below the record's own 30-second limit per attempt.
    EXPECT_EQ(process_->waitForExit(std::chrono::seconds(10)), 0) << process_->standardOutput();
}

TEST_F(HeadlessApp, ServesThePageWithTheRuntimeOnlyToTokenHolders) {
    start();
    const auto [withoutToken, refused] = client_->getText("/");
    EXPECT_EQ(withoutToken, 401);
    EXPECT_EQ(refused.find(kToken), std::string::npos);
    const auto [status, page] = client_->getText(std::string("/?token=") + kToken);
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.find("window.__qvConfig"), std::string::npos);
    EXPECT_NE(page.find("\"Greet\""), std::string::npos);
}

}  // namespace
}  // namespace qv::test
