#include "shell/page_assets.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

const EmbeddedFile kFiles[] = {
    {"index.html", "<html><head></head></html>"},
    {"assets/app-1a2b.js", "console.log(1)"},
    {"assets/font file.woff2", "w"},
};

TEST(PageAssets, FindsFilesByRequestPath) {
    struct Case {
        std::string request;
        const char* path;  // null when nothing may be found
    };
    for (const auto& c : std::vector<Case>{
             {"/", "index.html"},
             {"", "index.html"},
             {"/index.html", "index.html"},
             {"/?token=x", "index.html"},
             {"/assets/app-1a2b.js?v=2#top", "assets/app-1a2b.js"},
             {"//assets/app-1a2b.js", "assets/app-1a2b.js"},
             {"/assets/font%20file.woff2", "assets/font file.woff2"},
             {"/assets/missing.js", nullptr},
             {"/assets/../index.html", nullptr},
             {"/assets/%2", nullptr},
             {"/assets/%zz", nullptr},
         }) {
        const EmbeddedFile* found = findFile(kFiles, c.request);
        if (c.path == nullptr) {
            EXPECT_EQ(found, nullptr) << c.request;
        } else {
            ASSERT_NE(found, nullptr) << c.request;
            EXPECT_EQ(found->path, c.path) << c.request;
        }
    }
}

TEST(PageAssets, ContentTypesFollowTheExtension) {
    struct Case {
        std::string path, type;
    };
    for (const auto& c : std::vector<Case>{
             {"index.html", "text/html; charset=utf-8"},
             {"assets/a.js", "text/javascript; charset=utf-8"},
             {"assets/A.CSS", "text/css; charset=utf-8"},
             {"model.json", "application/json"},
             {"logo.svg", "image/svg+xml"},
             {"tf.wasm", "application/wasm"},
             {"weights.bin", "application/octet-stream"},
             {"noextension", "application/octet-stream"},
         }) {
        EXPECT_EQ(contentType(c.path), c.type) << c.path;
    }
}

TEST(PageAssets, TheRuntimeRunsBeforeEveryScriptOfThePage) {
    struct Case {
        std::string html, expected;
    };
    for (const auto& c : std::vector<Case>{
             {"<html><head><script src=a.js></script></head></html>",
              "<html><head><script>R</script><script src=a.js></script></head></html>"},
             {"<!doctype html><HTML lang=en><HEAD data-x=1><title>t</title>",
              "<!doctype html><HTML lang=en><HEAD data-x=1><script>R</script><title>t</title>"},
             {"<html><header></header><script></script>", "<html><script>R</script><header></header><script></script>"},
             {"<script src=a.js></script>", "<script>R</script><script src=a.js></script>"},
         }) {
        EXPECT_EQ(withScript(c.html, "R"), c.expected);
    }
}

TEST(PageAssets, RuntimeScriptCarriesItsConfigurationSafelyInsideAPage) {
    const auto script = runtimeScript(Transport::Loopback, {"Greet", "QuitApp"},
                                      {{"api", "http://127.0.0.1:1</script>"}}, "tok</script>en");
    EXPECT_EQ(
        script.rfind(
            R"(window.__qvConfig = {"methods":["Greet","QuitApp"],"origins":{"api":"http://127.0.0.1:1\u003c/script>"},"token":"tok\u003c/script>en",)",
            0),
        0u)
        << script.substr(0, 200);
    EXPECT_EQ(script.find("</script>"), std::string::npos);
    EXPECT_NE(script.find("window.runtime"), std::string::npos);
    const auto webView = runtimeScript(Transport::WebView, {"Greet"}, {});
    EXPECT_NE(webView.find(R"("origins":{})"), std::string::npos);
    EXPECT_NE(webView.find(R"("transport":"webkit")"), std::string::npos);
    EXPECT_EQ(webView.find(R"("token":)"), std::string::npos);
}

}  // namespace
}  // namespace qv::shell
