#include "shell/web_view_policy.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

constexpr std::string_view kOrigin = "https://qv-desktop.localhost";

const EmbeddedFile kFiles[] = {
    {"index.html", "<html></html>"},
    {"assets/app.js", "console.log(1)"},
};

TEST(WebViewPolicy, OnlyAddressesOnTheOriginAreOurs) {
    for (const auto& [uri, ours] : std::vector<std::pair<std::string_view, bool>>{
             {"https://qv-desktop.localhost/", true},
             {"https://qv-desktop.localhost/index.html?x=1", true},
             {"https://qv-desktop.localhost", false},
             {"https://qv-desktop.localhost.example.com/", false},
             {"https://qv-desktop.localhost:8080/", false},
             {"http://qv-desktop.localhost/", false},
             {"https://example.com/https://qv-desktop.localhost/", false},
             {"", false},
         }) {
        EXPECT_EQ(isOnOrigin(uri, kOrigin), ours) << uri;
    }
}

TEST(WebViewPolicy, AnswersAssetsWithTheirTypeAndOthersWith404) {
    const AssetAnswer page = answerAssetRequest(kFiles, "https://qv-desktop.localhost/", kOrigin);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.body, "<html></html>");
    const AssetAnswer script = answerAssetRequest(kFiles, "https://qv-desktop.localhost/assets/app.js?v=2", kOrigin);
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
    for (const std::string_view uri :
         {"https://qv-desktop.localhost/missing.js", "https://qv-desktop.localhost/assets/../index.html",
          "https://other.example/index.html"}) {
        const AssetAnswer missing = answerAssetRequest(kFiles, uri, kOrigin);
        EXPECT_EQ(missing.status, 404) << uri;
        EXPECT_EQ(missing.reason, "Not Found") << uri;
        EXPECT_TRUE(missing.body.empty()) << uri;
    }
}

TEST(WebViewPolicy, GrantsCameraAndLocationToOurPageOnly) {
    const std::string_view ours = "https://qv-desktop.localhost/index.html";
    EXPECT_TRUE(permitted(PermissionKind::Camera, ours, kOrigin));
    EXPECT_TRUE(permitted(PermissionKind::Geolocation, ours, kOrigin));
    EXPECT_FALSE(permitted(PermissionKind::Other, ours, kOrigin));
    EXPECT_FALSE(permitted(PermissionKind::Camera, "https://example.com/", kOrigin));
    EXPECT_FALSE(permitted(PermissionKind::Geolocation, "https://example.com/", kOrigin));
}

TEST(WebViewPolicy, NavigationAwayFromOurOriginOpensOutside) {
    EXPECT_EQ(decideNavigation("https://qv-desktop.localhost/index.html", kOrigin), Navigation::Stay);
    EXPECT_EQ(decideNavigation("https://example.com/", kOrigin), Navigation::OpenExternally);
    EXPECT_EQ(decideNavigation("about:blank", kOrigin), Navigation::OpenExternally);
}

TEST(WebViewPolicy, OnlyWebMailAndSettingsAddressesGoToTheSystem) {
    for (const auto& [uri, allowed] : std::vector<std::pair<std::string_view, bool>>{
             {"https://example.com/", true},
             {"http://example.com/", true},
             {"mailto:help@example.com", true},
             {"ms-settings:privacy-webcam", true},
             {"file:///C:/Windows/System32/calc.exe", false},
             {"javascript:alert(1)", false},
             {"HTTPS://example.com/", false},
             {"", false},
         }) {
        EXPECT_EQ(mayOpenExternally(uri), allowed) << uri;
    }
}

}  // namespace
}  // namespace qv::shell
