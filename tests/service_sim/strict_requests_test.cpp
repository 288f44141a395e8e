// The simulator refuses what the service refuses: bodies not declared as JSON, paths without their closing "/",
// values outside the enumerations, and calls sent to another server than the one that serves them.
#include "sim_fixture.h"

namespace qv::sim::test {
namespace {

const json kPc = {{"device_name", "DESK-01"},
                  {"device_code", "00-1A-2B-3C-4D-5E"},
                  {"type", "PC"},
                  {"category", "PERSONAL"},
                  {"os", "Windows"}};

TEST_F(SimulatorTest, JsonBodiesMustBeDeclaredAsJson) {
    const std::string token = accessToken();
    const json signIn = {{"email", seed().account.email}, {"password", kPassword}};
    struct Case {
        std::string path;
        json body;
        httplib::Headers headers;
    };
    for (const auto& c : std::vector<Case>{
             {"/api/v1/auth/sign-in/email", signIn, {}},
             {"/at-dev/api/v5/device", kPc, bearer(token)},
             {"/dev-aws/api/v1/liveness", json::object(), internal()},
         }) {
        for (const std::string type : {"", "text/plain", "application/x-www-form-urlencoded"}) {
            httplib::Headers headers = c.headers;
            headers.emplace("Content-Type", type);
            EXPECT_EQ(send("POST", c.path, headers, c.body.dump()).status, 415) << c.path << " as " << type;
        }
        httplib::Headers declared = c.headers;
        declared.emplace("Content-Type", "Application/JSON; charset=utf-8");
        EXPECT_LT(send("POST", c.path, declared, c.body.dump()).status, 300) << c.path;
    }
}

TEST_F(SimulatorTest, DirectoryPathsNeedTheirClosingSlash) {
    const std::string token = accessToken();
    const std::string branch = "/dev-hr/api/public/branch/" + seed().branch.code;
    const std::string employees = "/dev-hr/api/public/employee/" + seed().company.uuid + "/" + seed().branch.uuid;
    const std::string profile = "/dev-hr/api/v1/employee/profile";
    EXPECT_EQ(get(branch, internal()).status, 404);
    EXPECT_EQ(get(employees, internal()).status, 404);
    EXPECT_EQ(get(profile, bearer(token)).status, 404);
    EXPECT_EQ(get(branch + "/", internal()).status, 200);
    EXPECT_EQ(get(employees + "/", internal()).status, 200);
    EXPECT_EQ(get(profile + "/", bearer(token)).status, 200);
}

TEST_F(SimulatorTest, EnumeratedFieldsTakeOnlyTheirValues) {
    const std::string token = accessToken();
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    for (const auto& c : std::vector<Case>{
             {"type", "Laptop", "type must be one of PC"},
             {"category", "COMMON", "category must be one of PERSONAL"},
             {"os", "WINDOWS", "os must be one of Windows, Mac, Linux"},
         }) {
        json body = kPc;
        body[c.key] = c.value;
        const auto answer = post("/at-dev/api/v5/device", body, bearer(token));
        EXPECT_EQ(answer.status, 400) << c.key;
        EXPECT_EQ(answer.body.value("message", ""), c.message);
    }

    const json kiosk = {{"device_name", "Head Office - DESK-01 (WINDOWS)"},
                        {"device_code", "00-1A-2B-3C-4D-5F"},
                        {"branch_uuid", seed().branch.uuid},
                        {"company_uuid", seed().company.uuid},
                        {"type", "PC"},
                        {"category", "COMMON"},
                        {"os", "Windows"}};
    EXPECT_EQ(post("/at-dev/api/v5/device/common/register", kiosk).body.value("message", ""),
              "os must be one of WINDOWS, MAC, LINUX");
    json asPersonal = kiosk;
    asPersonal["os"] = "WINDOWS";
    asPersonal["category"] = "PERSONAL";
    EXPECT_EQ(post("/at-dev/api/v5/device/common/register", asPersonal).status, 400);

    const std::string device = registerPc(token);
    const auto byKiosk =
        post("/at-dev/api/v5/attendance",
             {{"action_type", "clock_in"}, {"method", "Kiosk"}, {"device_uuid", device}, {"location", "Berlin, DE"}},
             bearer(token));
    EXPECT_EQ(byKiosk.status, 400);
    EXPECT_EQ(byKiosk.body.value("message", ""), "method must be one of PC");
    const auto kioskByPc = post("/at-dev/api/v5/attendance/kiosk", {{"action_type", "clock_in"},
                                                                    {"method", "PC"},
                                                                    {"employee_uuid", seed().account.employeeUuid},
                                                                    {"device_uuid", device},
                                                                    {"company_uuid", seed().company.uuid},
                                                                    {"location", "Berlin, DE"}});
    EXPECT_EQ(kioskByPc.body.value("message", ""), "method must be one of Kiosk");
}

TEST_F(SimulatorTest, EachServerServesOnlyItsOwnPaths) {
    httplib::Client api(kLoopbackHost, ports().api), auth(kLoopbackHost, ports().auth), geo(kLoopbackHost, ports().geo);
    const std::string signIn = json{{"email", seed().account.email}, {"password", kPassword}}.dump();
    EXPECT_EQ(api.Post("/api/v1/auth/sign-in/email", signIn, "application/json")->status, 404);
    EXPECT_EQ(geo.Post("/api/v1/auth/sign-in/email", signIn, "application/json")->status, 404);
    EXPECT_EQ(auth.Post("/api/v1/auth/sign-in/email", signIn, "application/json")->status, 200);
    EXPECT_EQ(auth.Get("/dev-hr/api/public/branch/" + seed().branch.code + "/", internal())->status, 404);
    EXPECT_EQ(api.Get("/json")->status, 404);
    EXPECT_EQ(geo.Get("/json")->status, 200);
    // The inspection paths are on every server and see one world.
    EXPECT_EQ(json::parse(geo.Get("/__sim/requests")->body), json::parse(api.Get("/__sim/requests")->body));
    const json seen = json::parse(auth.Get("/__sim/requests")->body);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].at("server"), "api");
    EXPECT_EQ(seen[2].at("server"), "auth");
    EXPECT_EQ(seen[5].at("server"), "geo");
}

class ObjectFormTest : public SimulatorTest {
protected:
    ObjectFormTest() : SimulatorTest(true, DeviceCheckForm::Object) {}
};

TEST_F(ObjectFormTest, TheDeviceCheckAnswersTheRecordItselfOrNull) {
    const std::string token = accessToken();
    const std::string check = "/at-dev/api/v5/device?device_code=00-1A-2B-3C-4D-5E";
    const auto before = get(check, bearer(token));
    ASSERT_EQ(before.status, 200);
    EXPECT_TRUE(before.body.at("data").is_null());
    const std::string device = registerPc(token);
    const auto after = get(check, bearer(token));
    ASSERT_TRUE(after.body.at("data").is_object()) << after.body.dump();
    EXPECT_EQ(after.body.at("data").at("uuid"), device);
}

}  // namespace
}  // namespace qv::sim::test
