#include "store/activity.h"

#include <gtest/gtest.h>

namespace qv::store {
namespace {

TEST(Activity, JsonHasEveryFieldInRecordOrderWithTextsKeptAsText) {
    Activity activity;
    activity.ID = 7;
    activity.Timestamp = parseStoreTime("2026-03-05 08:15:02.5 +0000 UTC");
    activity.AppUsage = R"({"Editor":4})";
    activity.ScreenPaths = R"(["/a.png"])";
    activity.UploadStatus = "pending";
    EXPECT_EQ(toJson(activity).dump(),
              R"({"id":7,"timestamp":"2026-03-05T08:15:02.5Z","captured_at":"0001-01-01T00:00:00Z","app_name":"",)"
              R"("app_title":"","idle_time":0,"mouse_clicks":0,"key_presses":0,"app_usage":"{\"Editor\":4}",)"
              R"("screenshot_url":"","screen_paths":"[\"/a.png\"]","is_uploaded":false,"upload_status":"pending",)"
              R"("day_identifier":"","api_synced":false})");
}

}  // namespace
}  // namespace qv::store
