#include "sim_fixture.h"

namespace qv::sim::test {
namespace {

using std::chrono::seconds;

const std::string kDeviceCode = "00-1A-2B-3C-4D-5E";

class WorkdayTest : public SimulatorTest {
protected:
    json availableActions(const std::string& employee) {
        return get("/at-dev/api/v5/attendance/available-actions/" + employee, widget())
            .body.at("data")
            .at("available_actions");
    }
    Answer postAction(const std::string& token, const std::string& device, const std::string& action) {
        return post("/at-dev/api/v5/attendance",
                    {{"action_type", action}, {"method", "PC"}, {"device_uuid", device}, {"location", "Berlin, DE"}},
                    bearer(token));
    }
    json analytics(const std::string& token) {
        const auto answer = get(analyticsPath(), bearer(token));
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body.at("data");
    }
};

TEST_F(WorkdayTest, ADeviceIsUnknownUntilRegisteredAndThenFoundByItsCode) {
    const std::string token = accessToken();
    const std::string check = "/at-dev/api/v5/device?device_code=" + kDeviceCode;
    const auto before = get(check, bearer(token));
    ASSERT_EQ(before.status, 200);
    EXPECT_EQ(before.body.at("data"), json::array());

    const auto registered = post("/at-dev/api/v5/device",
                                 {{"device_name", "DESK-01 X500"},
                                  {"device_code", kDeviceCode},
                                  {"type", "PC"},
                                  {"category", "PERSONAL"},
                                  {"os", "Windows"}},
                                 bearer(token));
    ASSERT_EQ(registered.status, 201);
    const json& device = registered.body.at("data");
    EXPECT_FALSE(device.at("uuid").get<std::string>().empty());
    EXPECT_EQ(device.at("capture_screenshot"), true);
    EXPECT_EQ(device.at("capture_interval"), 5);

    const auto after = get(check, bearer(token));
    ASSERT_EQ(after.body.at("data").size(), 1u);
    EXPECT_EQ(after.body.at("data")[0].at("uuid"), device.at("uuid"));
    EXPECT_EQ(after.body.at("data")[0].at("device_name"), "DESK-01 X500");

    const auto again = post("/at-dev/api/v5/device",
                            {{"device_name", "DESK-01"},
                             {"device_code", kDeviceCode},
                             {"type", "PC"},
                             {"category", "PERSONAL"},
                             {"os", "Windows"}},
                            bearer(token));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body.at("data").at("uuid"), device.at("uuid"));
    EXPECT_EQ(post("/at-dev/api/v5/device", {{"device_name", "DESK-01"}}, bearer(token)).status, 400);
    EXPECT_EQ(get("/at-dev/api/v5/device", bearer(token)).status, 400);
}

TEST_F(WorkdayTest, AttendanceActionsMoveTheDayThatAnalyticsReport) {
    const std::string signIn = signInToken();
    std::string token = accessToken(signIn);
    const std::string device = registerPc(token);
    const std::string me = seed().account.employeeUuid;

    json data = analytics(token);
    EXPECT_TRUE(data.at("today_summary").at("attendance").is_null());
    EXPECT_FALSE(data.contains("day_identifier"));
    EXPECT_EQ(data.at("also_working").size(), 2u);  // the two colleagues seeded at work
    EXPECT_EQ(availableActions(me), json({"clock_in"}));

    const auto clockIn = postAction(token, device, "clock_in");
    ASSERT_EQ(clockIn.status, 201);
    EXPECT_EQ(clockIn.body.at("message"), "Clock in recorded successfully");
    data = analytics(token);
    const json& today = data.at("today_summary").at("attendance");
    EXPECT_EQ(today.at("current_status"), "Working");
    EXPECT_EQ(today.at("clock_in_status"), "On Time");
    EXPECT_EQ(data.at("active_attendance").at("day_identifier"), today.at("day_identifier"));
    EXPECT_EQ(data.at("day_identifier"), today.at("day_identifier"));
    EXPECT_EQ(availableActions(me), json({"break_start", "clock_out"}));
    for (const auto& colleague : data.at("also_working")) EXPECT_NE(colleague.at("employee_id"), me);

    advance(seconds(3725));
    token = accessToken(signIn);  // the first one has lapsed by now
    EXPECT_EQ(analytics(token).at("today_summary").at("attendance").at("duration"), 3725);
    ASSERT_EQ(postAction(token, device, "break_start").status, 201);
    advance(seconds(59));
    EXPECT_EQ(analytics(token).at("today_summary").at("attendance").at("current_status"), "On Break");
    ASSERT_EQ(postAction(token, device, "break_end").status, 201);
    ASSERT_EQ(postAction(token, device, "clock_out").status, 201);

    data = analytics(token);
    EXPECT_EQ(data.at("today_summary").at("attendance").at("current_status"), "Clocked Out");
    EXPECT_EQ(data.at("today_summary").at("attendance").at("break"), 59);
    EXPECT_EQ(data.at("today_summary").at("attendance").at("duration"), 3725);
    EXPECT_TRUE(data.at("active_attendance").is_null());
    EXPECT_EQ(availableActions(me), json::array());

    const auto refused = postAction(token, device, "clock_out");
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.body.at("success"), false);
}

TEST_F(WorkdayTest, AttendancePostsAreCheckedAgainstTheDeviceAndTheBranch) {
    const std::string token = accessToken();
    const std::string device = registerPc(token);
    EXPECT_EQ(postAction(token, "11111111-2222-4333-8444-555555555555", "clock_in").status, 403);
    EXPECT_EQ(
        post("/at-dev/api/v5/attendance", {{"action_type", "clock_in"}, {"device_uuid", device}}, bearer(token)).status,
        400);
    EXPECT_EQ(post("/at-dev/api/v5/attendance",
                   {{"action_type", "clock_in"},
                    {"method", "PC"},
                    {"device_uuid", device},
                    {"location", "x"},
                    {"department_uuid", "no-such-department"}},
                   bearer(token))
                  .status,
              400);
    EXPECT_EQ(get("/at-dev/api/v5/widget/employee/analytics?branch_uuid=other", bearer(token)).status, 404);
    EXPECT_EQ(get("/at-dev/api/v5/widget/also-working?branch_uuid=other", widget()).status, 404);
    EXPECT_EQ(get("/at-dev/api/v5/attendance/available-actions/no-such-employee", widget()).status, 404);
}

TEST_F(WorkdayTest, ScreenshotRecordsOfTheEmployeesDayAreKeptAndListed) {
    const std::string token = accessToken();
    const std::string device = registerPc(token);
    ASSERT_EQ(postAction(token, device, "clock_in").status, 201);
    const std::string day = analytics(token).at("day_identifier");
    const json record = {{"device_uuid", device},
                         {"day_identifier", day},
                         {"captured_at", "2026-03-05T08:05:17.25Z"},
                         {"mouse_movement", 12},
                         {"mouse_clicked", 12},
                         {"keyboard_pressed", 40},
                         {"idle_duration", 3},
                         {"active_applications", {"Editor (main.cpp) - 2m"}},
                         {"screen_urls", {"http://quorvane.s3.localhost:4569/screenshot/a/b/c/d/1_x.png"}}};

    const auto broken = [&](const char* key, const json& value) {
        json copy = record;
        copy[key] = value;
        return copy;
    };
    for (const auto& bad :
         {broken("screen_urls", json::array()), broken("screen_urls", {"file:///tmp/x.png"}),
          broken("day_identifier", "not-a-day"), broken("device_uuid", "not-a-device"),
          broken("captured_at", "yesterday"), broken("idle_duration", -1), broken("active_applications", "Editor")}) {
        EXPECT_EQ(post("/at-dev/api/v5/screenshots", bad, bearer(token)).status, 400) << bad.dump();
    }
    EXPECT_EQ(get("/__sim/screenshots").body, json::array());

    ASSERT_EQ(post("/at-dev/api/v5/screenshots", record, bearer(token)).status, 201);
    const json kept = get("/__sim/screenshots").body;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].at("screen_urls"), record.at("screen_urls"));
    EXPECT_EQ(kept[0].at("day_identifier"), day);
    EXPECT_EQ(kept[0].at("employee_uuid"), seed().account.employeeUuid);

    // Sent again (its first answer was lost), the record is folded into the one kept.
    const auto again = post("/at-dev/api/v5/screenshots", record, bearer(token));
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.body.at("data").at("uuid"), kept[0].at("uuid"));
    EXPECT_EQ(get("/__sim/screenshots").body.size(), 1u);
}

class PendingKioskTest : public SimulatorTest {
protected:
    PendingKioskTest() : SimulatorTest(false) {}

    Answer registerKiosk(const std::string& companyUuid, const std::string& branchUuid) {
        return post("/at-dev/api/v5/device/common/register", {{"device_name", "Head Office - DESK-01 (WINDOWS)"},
                                                              {"device_code", kDeviceCode},
                                                              {"branch_uuid", branchUuid},
                                                              {"company_uuid", companyUuid},
                                                              {"type", "PC"},
                                                              {"category", "COMMON"},
                                                              {"os", "WINDOWS"}});
    }
};

TEST_F(PendingKioskTest, AKioskWaitsForApprovalBeforeItMayPostAttendance) {
    const std::string company = seed().company.uuid, branch = seed().branch.uuid;
    EXPECT_EQ(registerKiosk(company, "no-such-branch").status, 404);
    EXPECT_EQ(registerKiosk(branch, branch).status, 422);

    const auto pending = registerKiosk(company, branch);
    ASSERT_EQ(pending.status, 201);
    EXPECT_EQ(pending.body.at("data").at("integration_status"), "PENDING");
    const std::string kiosk = pending.body.at("data").at("uuid");
    const std::string daniel = seed().employees.back().uuid;
    const json attendance = {{"action_type", "clock_in"}, {"method", "Kiosk"},       {"employee_uuid", daniel},
                             {"device_uuid", kiosk},      {"company_uuid", company}, {"location", "Unknown Location"}};
    EXPECT_EQ(post("/at-dev/api/v5/attendance/kiosk", attendance).status, 403);

    ASSERT_EQ(post("/__sim/devices/" + kiosk + "/approval", {{"integration_status", "APPROVED"}}).status, 200);
    const auto approved = registerKiosk(company, branch);  // what "Reload Status" does
    EXPECT_EQ(approved.status, 200);
    EXPECT_EQ(approved.body.at("data").at("uuid"), kiosk);
    EXPECT_EQ(approved.body.at("data").at("integration_status"), "APPROVED");

    ASSERT_EQ(post("/at-dev/api/v5/attendance/kiosk", attendance).status, 201);
    const json working = get("/at-dev/api/v5/widget/also-working?branch_uuid=" + branch, widget()).body.at("data");
    const auto entry =
        std::find_if(working.begin(), working.end(), [&](const json& e) { return e.at("employee_id") == daniel; });
    ASSERT_NE(entry, working.end());
    EXPECT_EQ(entry->at("current_status"), "Working");
    EXPECT_EQ(entry->at("clock_in_time"), "2026-03-05T08:00:00Z");
}

}  // namespace
}  // namespace qv::sim::test
