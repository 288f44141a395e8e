#include "sim_fixture.h"

namespace qv::sim::test {
namespace {

TEST_F(SimulatorTest, InspectionListsEveryRequestInOrderWithoutTheConfiguredSecrets) {
    EXPECT_EQ(requests(), json::array());
    const std::string signIn = signInToken();
    EXPECT_EQ(get("/dev-hr/api/public/branch/" + seed().branch.code + "/",
                  {{"x-internal-service-token", kInternalToken}, {"User-Agent", "insomnia/11.2.0"}})
                  .status,
              200);
    EXPECT_EQ(get("/at-dev/api/v5/widget/also-working?branch_uuid=" + seed().branch.uuid, widget()).status, 200);
    EXPECT_EQ(get("/no/such/path").status, 404);
    EXPECT_EQ(
        get("/dev-hr/api/public/branch/" + seed().branch.code + "/", {{"x-internal-service-token", "typo"}}).status,
        401);

    const json seen = requests();
    ASSERT_EQ(seen.size(), 5u);  // the inspection calls themselves are not listed
    EXPECT_EQ(seen[0].at("path"), "/api/v1/auth/sign-in/email");
    EXPECT_EQ(seen[0].at("body").at("email"), seed().account.email);
    EXPECT_EQ(seen[0].at("body").at("password"), "<redacted>");
    EXPECT_EQ(seen[1].at("headers").at("x-internal-service-token"), "<EMPLOYEE_API_TOKEN>");
    EXPECT_EQ(seen[1].at("headers").at("user-agent"), "insomnia/11.2.0");
    EXPECT_EQ(seen[1].at("status"), 200);
    EXPECT_EQ(seen[2].at("headers").at("authorization"), "<ALSO_WORKING_API_SECRET_KEY>");
    EXPECT_EQ(seen[2].at("query").at("branch_uuid"), seed().branch.uuid);
    EXPECT_EQ(seen[3].at("status"), 404);
    EXPECT_EQ(seen[4].at("headers").at("x-internal-service-token"), "<another value of 4 characters>");
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].at("seq"), i + 1);
    EXPECT_EQ(seen.dump().find(kInternalToken), std::string::npos);
    EXPECT_EQ(seen.dump().find(kWidgetKey), std::string::npos);
    EXPECT_EQ(seen.dump().find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace qv::sim::test
