#include "gateway/workforce_queries.h"

#include "gateway_fixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One member of the family as a test drives it.
struct Member {
    std::string name;
    std::string method;
    std::string path;
    std::string query;
    std::function<Result<json>(gateway::WorkforceQueries&)> call;
    std::vector<std::string> headerNames;
    std::vector<std::pair<std::string, std::string>> headerValues;
    std::string sendFailure;
};

std::vector<Member> members() {
    return {
        {"GetEmployeeAnalytics",
         "GET",
         "/at-dev/api/v5/widget/employee/analytics",
         std::string("branch_uuid=") + kBranch,
         [](auto& queries) { return queries.GetEmployeeAnalytics(kBranch, kAccessToken); },
         {"authorization", "content-type", "host", "user-agent"},
         {{"Authorization", std::string("Bearer ") + kAccessToken}, {"Content-Type", "application/json"}},
         "failed to fetch analytics: "},
        {"GetAvailableActions",
         "GET",
         std::string("/at-dev/api/v5/attendance/available-actions/") + kEmployee,
         "",
         [](auto& queries) { return queries.GetAvailableActions(kEmployee); },
         {"authorization", "content-type", "host", "user-agent"},
         {{"Authorization", kWidgetKey}, {"Content-Type", "application/json"}},
         "failed to fetch available actions: "},
        {"GetBranchDetails",
         "GET",
         "/dev-hr/api/public/branch/Ab12Cd/",
         "",
         [](auto& queries) { return queries.GetBranchDetails("Ab12Cd"); },
         {"host", "user-agent", "x-internal-service-token"},
         {{"User-Agent", "insomnia/11.2.0"}, {"x-internal-service-token", kInternalToken}},
         "failed to fetch branch details: "},
        {"GetEmployeeList",
         "GET",
         std::string("/dev-hr/api/public/employee/") + kCompany + "/" + kBranch + "/",
         "",
         [](auto& queries) { return queries.GetEmployeeList(kCompany, kBranch); },
         {"host", "user-agent", "x-internal-service-token"},
         {{"User-Agent", "quorvane-desktop/1.0.0"}, {"x-internal-service-token", kInternalToken}},
         "failed to fetch employee list: "},
        {"GetAlsoWorking",
         "GET",
         "/at-dev/api/v5/widget/also-working",
         std::string("branch_uuid=") + kBranch,
         [](auto& queries) { return queries.GetAlsoWorking(kBranch); },
         {"authorization", "content-type", "host", "user-agent"},
         {{"Authorization", kWidgetKey}, {"Content-Type", "application/json"}},
         "failed to fetch also working data: "},
        {"PostCommonAttendance",
         "POST",
         "/at-dev/api/v5/attendance/kiosk",
         "",
         [](auto& queries) {
             return queries.PostCommonAttendance(kEmployee, kDevice, kCompany, "clock_in", "Lagos, Lagos, NG", "");
         },
         {"content-length", "content-type", "host", "user-agent"},
         {{"Content-Type", "application/json"}},
         "failed to post attendance: "},
    };
}

class WorkforceQueriesTest : public GatewayTest {
protected:
    gateway::WorkforceQueries& queries() { return *gateway().workforce; }
};

TEST_F(WorkforceQueriesTest, EachMemberSendsItsPathAndExactlyItsHeaders) {
    for (const auto& member : members()) {
        FakeService service;
        gateway().general->SetAPIBaseURL(service.origin());
        service.on(member.method, member.path, Answer{.body = R"({"data":{"n":1}})"});

        auto answer = member.call(queries());

        ASSERT_TRUE(answer) << member.name << ": " << answer.error().message();
        EXPECT_EQ(*answer, json({{"data", {{"n", 1.0}}}})) << member.name;
        const auto sent = service.onlyRequest();
        EXPECT_EQ(sent.method, member.method) << member.name;
        EXPECT_EQ(sent.query, member.query) << member.name;
        EXPECT_THAT(sent.headerNames(), ElementsAreArray(member.headerNames)) << member.name;
        for (const auto& [header, value] : member.headerValues) {
            EXPECT_EQ(sent.header(header), value) << member.name << " " << header;
        }
    }
}

TEST_F(WorkforceQueriesTest, StatusesOtherThanTheAcceptedOnesFailWithTheBody) {
    struct Case {
        Answer answer;
        std::string error;  // for every member but the kiosk post
        std::string kioskError;
    };
    for (const auto& c : std::vector<Case>{
             {Answer{.status = 204}, "API returned status 204: ", "API returned status 204: "},
             {Answer{.status = 404, .body = "<html>Not Found</html>", .contentType = "text/html"},
              "API returned status 404: <html>Not Found</html>", "API returned status 404: <html>Not Found</html>"},
             {Answer{.status = 201, .body = R"({"id":1})"}, R"(API returned status 201: {"id":1})", ""},
             {Answer{.body = "null"}, "", ""},
             {Answer{.body = "[1]"}, "error parsing response: cannot unmarshal array into an object",
              "error parsing response: cannot unmarshal array into an object"},
         }) {
        for (const auto& member : members()) {
            api_.on(member.method, member.path, c.answer);
            auto answer = member.call(queries());
            const std::string& error = member.name == "PostCommonAttendance" ? c.kioskError : c.error;
            if (error.empty()) {
                ASSERT_TRUE(answer) << member.name << ": " << answer.error().message();
                EXPECT_EQ(answer->is_null(), c.answer.body == "null") << member.name;
            } else {
                ASSERT_FALSE(answer) << member.name << " answered " << c.answer.status;
                EXPECT_EQ(answer.error().message(), error) << member.name;
            }
        }
    }
}

TEST_F(WorkforceQueriesTest, AMemberThatGetsNoAnswerInTimeFailsWithItsSendText) {
    for (const auto& member : members()) {
        api_.on(member.method, member.path, Answer{.body = "{}", .delay = 10s});
        auto answer = member.call(queries());
        ASSERT_FALSE(answer) << member.name;
        EXPECT_THAT(answer.error().message(), StartsWith(member.sendFailure + member.method + " \"")) << member.name;
        EXPECT_THAT(answer.error().message(), HasSubstr("timed out")) << member.name;
        ASSERT_NE(answer.error().cause(), nullptr) << member.name;
    }
}

TEST_F(WorkforceQueriesTest, TheEmployeeListWaitsTwentySecondsWhereOthersWaitTen) {
    timeoutDivisor_ = 20;  // 20 s → 1000 ms, 15 s → 750 ms, 10 s → 500 ms
    const auto fifteenSeconds = 750ms;
    api_.on("GET", std::string("/dev-hr/api/public/employee/") + kCompany + "/" + kBranch + "/",
            Answer{.body = "{}", .delay = fifteenSeconds});
    api_.on("GET", "/dev-hr/api/public/branch/Ab12Cd/", Answer{.body = "{}", .delay = fifteenSeconds});

    auto list = queries().GetEmployeeList(kCompany, kBranch);
    auto branch = queries().GetBranchDetails("Ab12Cd");

    EXPECT_TRUE(list) << list.error().message();
    ASSERT_FALSE(branch);
    EXPECT_THAT(branch.error().message(), StartsWith("failed to fetch branch details: "));
}

TEST_F(WorkforceQueriesTest, KioskAttendanceBodyLeavesOutAnEmptyDepartment) {
    api_.on("POST", "/at-dev/api/v5/attendance/kiosk", Answer{.status = 201, .body = R"({"ok":true})"});

    ASSERT_TRUE(queries().PostCommonAttendance(kEmployee, kDevice, kCompany, "clock_in", "Unknown Location", ""));
    ASSERT_TRUE(queries().PostCommonAttendance(kEmployee, kDevice, kCompany, "clock_out", "Lagos", "dep-1"));

    const auto sent = api_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, std::string(R"({"action_type":"clock_in","company_uuid":")") + kCompany +
                                R"(","device_uuid":")" + kDevice + R"(","employee_uuid":")" + kEmployee +
                                R"(","location":"Unknown Location","method":"Kiosk"})");
    EXPECT_EQ(json::parse(sent[1].body), json({{"action_type", "clock_out"},
                                               {"company_uuid", kCompany},
                                               {"department_uuid", "dep-1"},
                                               {"device_uuid", kDevice},
                                               {"employee_uuid", kEmployee},
                                               {"location", "Lagos"},
                                               {"method", "Kiosk"}}));
    const std::string printed = output();
    EXPECT_THAT(printed, HasSubstr(std::string("🔍 [KIOSK ATTENDANCE] Posting attendance: employee=") + kEmployee +
                                   ", device=" + kDevice + ", company=" + kCompany +
                                   ", action=clock_in, location=Unknown Location, department=\n"));
    EXPECT_THAT(printed, HasSubstr("✅ [KIOSK ATTENDANCE] Attendance posted successfully - Action: clock_in\n"));
    EXPECT_THAT(printed, HasSubstr("✅ [KIOSK ATTENDANCE] Attendance posted successfully - Action: clock_out\n"));
}

TEST_F(WorkforceQueriesTest, BranchDetailsPrintTheirSuccessLineOnlyOnSuccess) {
    api_.on("GET", "/dev-hr/api/public/branch/Ab12Cd/", Answer{.body = R"({"data":{"name":"Head Office"}})"});
    ASSERT_TRUE(queries().GetBranchDetails("Ab12Cd"));
    EXPECT_THAT(output(), HasSubstr("✅ [BRANCH] Branch details fetched for code: Ab12Cd\n"));

    api_.on("GET", "/dev-hr/api/public/branch/Ab12Cd/", Answer{.status = 404, .body = "{}"});
    EXPECT_FALSE(queries().GetBranchDetails("Ab12Cd"));
    EXPECT_THAT(output(), ::testing::Not(HasSubstr("Branch details fetched")));
}

TEST_F(WorkforceQueriesTest, IdentifiersArePercentEncodedAsOneSegmentOrValue) {
    ASSERT_FALSE(queries().GetBranchDetails("a/b c"));  // the fake answers 404
    ASSERT_FALSE(queries().GetAvailableActions("x?y"));
    ASSERT_FALSE(queries().GetAlsoWorking("b&c=d"));
    const auto sent = api_.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/dev-hr/api/public/branch/a%2Fb%20c/");
    EXPECT_EQ(sent[1].path, "/at-dev/api/v5/attendance/available-actions/x%3Fy");
    EXPECT_EQ(sent[2].query, "branch_uuid=b%26c%3Dd");
}

TEST_F(WorkforceQueriesTest, AnEmptyAccessTokenStillSendsTheBearerWord) {
    api_.on("GET", "/at-dev/api/v5/widget/employee/analytics", Answer{.body = "{}"});
    ASSERT_TRUE(queries().GetEmployeeAnalytics(kBranch, ""));
    // "Bearer " went out; the receiving side drops the trailing blank as HTTP says.
    EXPECT_EQ(api_.onlyRequest().header("Authorization"), "Bearer");
}

}  // namespace
}  // namespace qv::test
