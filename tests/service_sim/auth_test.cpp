#include "core/base64.h"
#include "sim_fixture.h"

namespace qv::sim::test {
namespace {

json claimsOf(const std::string& jwt) {
    const auto first = jwt.find('.');
    const auto second = jwt.find('.', first + 1);
    auto payload = base64::decode(jwt.substr(first + 1, second - first - 1), base64::Alphabet::UrlSafe);
    return json::parse(payload.value());
}

TEST_F(SimulatorTest, SignInExchangesTheTokenForAShortLivedJwtThatOpensTheProfile) {
    const auto signIn = post("/api/v1/auth/sign-in/email", {{"email", "ALICE.Moreau@northwind.example"},
                                                            {"password", kPassword},
                                                            {"callbackURL", ""},
                                                            {"rememberMe", true}});
    ASSERT_EQ(signIn.status, 200);
    const std::string sessionToken = signIn.body.at("token");
    EXPECT_FALSE(sessionToken.empty());
    const auto header = signIn.headers.find("Set-Auth-Token");
    ASSERT_NE(header, signIn.headers.end());
    EXPECT_EQ(header->second, sessionToken);

    const auto exchange = get("/api/v1/auth/token", bearer(sessionToken));
    ASSERT_EQ(exchange.status, 200);
    const std::string accessToken = exchange.body.at("token");
    const json claims = claimsOf(accessToken);
    EXPECT_EQ(claims.at("exp").get<std::int64_t>() - claims.at("iat").get<std::int64_t>(), 900);
    EXPECT_EQ(claims.at("sub"), seed().account.employeeUuid);
    EXPECT_EQ(claims.at("company_uuid"), seed().company.uuid);
    EXPECT_EQ(claims.at("branch_uuid"), seed().branch.uuid);
    EXPECT_EQ(claims.at("name"), "Alice Moreau");

    const auto profile = get("/dev-hr/api/v1/employee/profile/", bearer(accessToken));
    ASSERT_EQ(profile.status, 200);
    EXPECT_EQ(profile.body.at("success"), true);
    const json& employee = profile.body.at("data");
    EXPECT_EQ(employee.at("uuid"), seed().account.employeeUuid);
    EXPECT_EQ(employee.at("company_uuid"), seed().company.uuid);
    EXPECT_EQ(employee.at("branch").at("code"), seed().branch.code);
    EXPECT_EQ(employee.at("avatar").get<std::string>().rfind("data:image/svg+xml;base64,", 0), 0u);

    // The access token lapses; the sign-in token keeps working as the refresh credential.
    advance(std::chrono::seconds(900));
    EXPECT_EQ(get("/dev-hr/api/v1/employee/profile/", bearer(accessToken)).status, 401);
    const auto refreshed = get("/api/v1/auth/token", bearer(sessionToken));
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(get("/dev-hr/api/v1/employee/profile/", bearer(refreshed.body.at("token"))).status, 200);
    // An access token is no refresh credential.
    EXPECT_EQ(get("/api/v1/auth/token", bearer(refreshed.body.at("token"))).status, 401);
}

TEST_F(SimulatorTest, RefusedSignInsSayWhy) {
    struct Case {
        std::string body;
        int status;
        std::string code;
    };
    for (const auto& c : std::vector<Case>{
             {json{{"email", seed().account.email}, {"password", "wrong"}}.dump(), 401, "INVALID_EMAIL_OR_PASSWORD"},
             {json{{"email", "someone@else.example"}, {"password", kPassword}}.dump(), 401,
              "INVALID_EMAIL_OR_PASSWORD"},
             {json{{"email", seed().account.email}}.dump(), 400, "VALIDATION_ERROR"},
             {"not json", 400, "VALIDATION_ERROR"},
         }) {
        const auto answer = send("POST", "/api/v1/auth/sign-in/email", {}, c.body);
        EXPECT_EQ(answer.status, c.status) << c.body;
        EXPECT_EQ(answer.body.value("code", ""), c.code) << c.body;
        EXPECT_FALSE(answer.headers.count("Set-Auth-Token")) << c.body;
    }
}

TEST_F(SimulatorTest, CallsWithoutTheRightCredentialAreRefusedWith401) {
    const std::string token = accessToken();
    std::string tampered = token;
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    const std::string branch = "/dev-hr/api/public/branch/" + seed().branch.code + "/";
    const std::string actions = "/at-dev/api/v5/attendance/available-actions/" + seed().account.employeeUuid;
    struct Case {
        std::string method, path;
        httplib::Headers headers;
    };
    for (const auto& c : std::vector<Case>{
             {"GET", "/dev-hr/api/v1/employee/profile/", {}},
             {"GET", "/dev-hr/api/v1/employee/profile/", bearer(tampered)},
             {"GET", "/dev-hr/api/v1/employee/profile/", {{"Authorization", token}}},
             {"GET", analyticsPath(), {}},
             {"GET", "/at-dev/api/v5/device?device_code=00-1A", bearer("not-a-jwt")},
             {"POST", "/at-dev/api/v5/screenshots", {}},
             {"GET", "/api/v1/auth/token", {}},
             {"GET", "/api/v1/auth/token", bearer("unknown-session")},
             {"GET", branch, {}},
             {"GET", branch, {{"x-internal-service-token", "wrong"}}},
             {"GET", branch, bearer(kInternalToken)},
             {"POST", "/dev-aws/api/v1/liveness", {}},
             {"GET", actions, {}},
             {"GET", actions, bearer(kWidgetKey)},  // the widget key goes bare, never with a scheme word
             {"GET", "/at-dev/api/v5/widget/also-working?branch_uuid=" + seed().branch.uuid, internal()},
         }) {
        const auto answer = send(c.method, c.path, c.headers, c.method == "POST" ? "{}" : "");
        EXPECT_EQ(answer.status, 401) << c.method << " " << c.path;
        EXPECT_FALSE(answer.body.value("message", "").empty()) << c.path;
    }
}

TEST_F(SimulatorTest, BranchDetailsAndEmployeesAreFoundByCodeAndIdentifiers) {
    for (const std::string& code : {seed().branch.code, std::string("qv7k2m")}) {
        const auto answer = get("/dev-hr/api/public/branch/" + code + "/", internal());
        ASSERT_EQ(answer.status, 200) << code;
        const json& branch = answer.body.at("data");
        EXPECT_EQ(branch.at("uuid"), seed().branch.uuid);
        EXPECT_EQ(branch.at("code"), seed().branch.code);
        EXPECT_EQ(branch.at("company").at("uuid"), seed().company.uuid);
        EXPECT_EQ(branch.at("is_face_liveness_check_enabled"), true);
    }
    EXPECT_EQ(get("/dev-hr/api/public/branch/ZZ99ZZ/", internal()).status, 404);

    const std::string employees = "/dev-hr/api/public/employee/" + seed().company.uuid + "/" + seed().branch.uuid + "/";
    const auto list = get(employees, internal());
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.body.at("data").size(), seed().employees.size());
    for (const auto& employee : list.body.at("data")) {
        EXPECT_FALSE(employee.at("first_name").get<std::string>().empty());
        EXPECT_TRUE(employee.at("designation").contains("name"));
        EXPECT_EQ(employee.at("avatar").get<std::string>().rfind("data:image/", 0), 0u);
    }
    EXPECT_EQ(
        get("/dev-hr/api/public/employee/" + seed().branch.uuid + "/" + seed().company.uuid + "/", internal()).status,
        404);
}

}  // namespace
}  // namespace qv::sim::test
