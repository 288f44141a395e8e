// The real window under X: its options, its page, the close button through a window manager, quitting, the
// page's storage across a restart, and a WebDriver service driving it only when the application allows it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "shell/app_process.h"
#include "shell/bridge_client.h"
#include "shell/web_driver.h"
#include "shell/x_windows.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace qv::test {
namespace {

using nlohmann::json;

constexpr const char* kTitle = "Quorvane - Desktop Application";
constexpr const char* kToken = "window-test-token";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(x_.connected()) << "these tests need an X display (scripts/with-xvfb)"; }

    // The program's own home, the loopback bridge, and nothing of the desktop session it may run in.
    std::map<std::string, std::string> environment() const {
        return {
            {"HOME", home_.path().string()},
            {"APPDATA", home_.path().string()},
            {"QV_BRIDGE_ADDR", "127.0.0.1:0"},
            {"QV_BRIDGE_TOKEN", kToken},
            {"QV_HEADLESS", ""},
            {"QV_AUTOMATION", ""},
            {"DBUS_SESSION_BUS_ADDRESS", ""},
            {"NO_AT_BRIDGE", "1"},
            // GTK and WebKit keep caches for the life of the process.
            {"ASAN_OPTIONS", "detect_leaks=0"},
        };
    }

    std::unique_ptr<AppProcess> launch(const char* program) {
        return std::make_unique<AppProcess>(program, environment(), home_.path());
    }

    // WebKitWebDriver, ready for sessions; the programs it starts get the test's environment with `settings`.
    std::unique_ptr<WebDriver> startDriver(const std::map<std::string, std::string>& settings) {
        const auto program = WebDriver::program();
        if (!program) {
            ADD_FAILURE() << "WebKitWebDriver is not installed: scripts/setup installs it (package webkit2gtk-driver)";
            return nullptr;
        }
        auto environment = this->environment();
        for (const auto& [name, value] : settings) environment[name] = value;
        auto driver = std::make_unique<WebDriver>(*program, environment, home_.path());
        if (!driver->waitUntilReady()) {
            ADD_FAILURE() << "WebKitWebDriver did not start: " << driver->process().standardError();
            return nullptr;
        }
        return driver;
    }

    // The lines the probe page reported through LogError that start with one of `prefixes`.
    std::vector<std::string> reported(const std::vector<std::string>& prefixes) {
        std::vector<std::string> lines;
        std::istringstream log(readFile(home_.dataFolder() / "frontend_error.log"));
        for (std::string line; std::getline(log, line);) {
            for (const auto& prefix : prefixes) {
                if (line.rfind(prefix, 0) == 0) {
                    lines.push_back(line);
                    break;
                }
            }
        }
        return lines;
    }

    // Waits (bounded) until the probe page has reported `count` lines with these prefixes.
    std::vector<std::string> waitForReports(std::size_t count,
                                            const std::vector<std::string>& prefixes = {"launch ", "event "}) {
        // Generous: a loaded machine may take long to start the web view.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto lines = reported(prefixes);
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lines = reported(prefixes);
        }
        return lines;
    }

    void quit(AppProcess& app, int port) {
        BridgeClient(port, kToken).call("QuitApp", json::array());
        EXPECT_EQ(app.waitForExit(std::chrono::seconds(60)), 0) << app.standardError();
    }

    XSession x_;
    TempHome home_;
};

TEST_F(WindowTest, OpensWithItsTitleAndSizeAndShowsThePage) {
    auto app = launch(QV_DESKTOP_BINARY);
    const auto port = app->waitForBridge();
    ASSERT_TRUE(port) << app->standardError();
    const auto window = x_.waitForWindow(app->pid(), kTitle);
    ASSERT_TRUE(window) << app->standardError();
    EXPECT_EQ(x_.size(*window), std::make_pair(1150, 800));
    EXPECT_EQ(x_.minimumSize(*window), std::make_pair(1150, 800));
    // Its own icon (from the build's renderings here), for task bars that do not go by the desktop entry.
    const auto icons = x_.iconSizes(*window);
    EXPECT_TRUE(std::find(icons.begin(), icons.end(), std::make_pair(48L, 48L)) != icons.end()) << icons.size();

    // Not blank: once the page has drawn, the window holds several colours and not one colour almost everywhere.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t colours = 0;
    std::size_t drawn = 0;
    std::size_t total = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto pixels = x_.capture(*window);
        std::map<std::uint32_t, std::size_t> counts;
        for (const auto pixel : pixels) ++counts[pixel];
        const auto dominant = std::max_element(counts.begin(), counts.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
        total = pixels.size();
        colours = counts.size();
        drawn = dominant == counts.end() ? 0 : total - dominant->second;
        if (colours > 8 && drawn > total / 200) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(total, 1150u * 800u);
    EXPECT_GT(colours, 8u);
    EXPECT_GT(drawn, total / 200);
    quit(*app, *port);
    EXPECT_TRUE(x_.waitForNoWindow(app->pid(), kTitle));
}

TEST_F(WindowTest, CloseButtonAsksThePageOncePerPressTrayMethodsAndQuitAppCloses) {
    AppProcess windowManager("/usr/bin/openbox", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, home_.path());
    ASSERT_TRUE(x_.waitForWindowManager());
    auto app = launch(QV_DESKTOP_BINARY_PROBE);
    const auto port = app->waitForBridge();
    ASSERT_TRUE(port) << app->standardError();
    const auto window = x_.waitForWindow(app->pid(), kTitle);
    ASSERT_TRUE(window);
    ASSERT_EQ(waitForReports(1), std::vector<std::string>{"launch 1: Hello probe, It's show time!"});

    EventReader events(*port, kToken);
    ASSERT_TRUE(events.waitUntilOpen());
    for (std::size_t press = 1; press <= 2; ++press) {
        x_.requestClose(*window);
        ASSERT_EQ(events.waitForEvents(press).size(), press);
        ASSERT_EQ(waitForReports(1 + press).size(), 1 + press);
    }
    EXPECT_EQ(events.events(), (std::vector<json>(2, json{{"name", "close:confirmation"}, {"args", {nullptr}}})));
    EXPECT_EQ(reported({"launch ", "event "}),
              (std::vector<std::string>{"launch 1: Hello probe, It's show time!", "event close:confirmation [null]",
                                        "event close:confirmation [null]"}));
    EXPECT_EQ(x_.findWindow(app->pid(), kTitle), window) << "the window must stay open";

    const BridgeClient client(*port, kToken);
    client.call("MinimizeToTray", json::array());
    EXPECT_TRUE(x_.waitForIconified(*window, true));
    client.call("RestoreFromTray", json::array());
    EXPECT_TRUE(x_.waitForIconified(*window, false));

    quit(*app, *port);
    EXPECT_TRUE(x_.waitForNoWindow(app->pid(), kTitle));
    EXPECT_EQ(events.events().size(), 2u) << "quitting asks nothing";
}

TEST_F(WindowTest, ThePageMayUseTheCameraAndTheLocation) {
    auto app = launch(QV_DESKTOP_BINARY_PROBE);
    const auto port = app->waitForBridge();
    ASSERT_TRUE(port) << app->standardError();
    const auto camera = waitForReports(1, {"camera: "});
    ASSERT_EQ(camera.size(), 1u);
    // Without a camera the request fails for the lack of a device; never for a missing media API or permission.
    const std::set<std::string> granted{"camera: granted", "camera: NotFoundError", "camera: OverconstrainedError"};
    EXPECT_EQ(granted.count(camera.front()), 1u) << camera.front();
    const auto location = waitForReports(1, {"location: "});
    ASSERT_EQ(location.size(), 1u);
    EXPECT_NE(location.front(), "location: denied");
    quit(*app, *port);
}

TEST_F(WindowTest, LocalStorageOfThePageSurvivesARestart) {
    for (int launch = 1; launch <= 2; ++launch) {
        auto app = this->launch(QV_DESKTOP_BINARY_PROBE);
        const auto port = app->waitForBridge();
        ASSERT_TRUE(port) << app->standardError();
        const auto lines = waitForReports(static_cast<std::size_t>(launch));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(launch)) << app->standardError();
        EXPECT_EQ(lines.back(), "launch " + std::to_string(launch) + ": Hello probe, It's show time!");
        quit(*app, *port);
    }
}

// Waits (bounded) until the driver has no program running any more.
bool waitForNoProgram(WebDriver& driver) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!driver.process().children().empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST_F(WindowTest, WithAutomationAllowedADriverDrivesTheApplicationsOwnWindow) {
    auto driver = startDriver({{"QV_AUTOMATION", "1"}});
    ASSERT_TRUE(driver);
    // The second session starts the program again: what the first stored in the page's storage is still there.
    struct Launch {
        std::string launches;
        json storedBefore;
    };
    for (const auto& launch : std::vector<Launch>{{"1", nullptr}, {"2", "kept"}}) {
        const auto session = driver->newSession(QV_DESKTOP_BINARY_PROBE);
        ASSERT_EQ(session.status, 200) << session.value.dump() << driver->process().standardError();
        const std::string base = "/session/" + session.value["sessionId"].get<std::string>();
        const auto programs = driver->process().children();
        ASSERT_EQ(programs.size(), 1u);
        const auto window = x_.waitForWindow(programs.front(), kTitle);
        ASSERT_TRUE(window) << "the driver must get the application's own window";
        EXPECT_EQ(x_.size(*window), std::make_pair(1150, 800));

        EXPECT_EQ(driver->command("GET", base + "/url").value, "app://localhost/index.html");
        EXPECT_EQ(driver->command("GET", base + "/title").value, "probe");
        const auto heading = driver->command("POST", base + "/element", {{"using", "css selector"}, {"value", "h1"}});
        ASSERT_EQ(heading.status, 200) << heading.value.dump();
        const auto headingId = heading.value["element-6066-11e4-a52e-4f735466cecf"].get<std::string>();
        EXPECT_EQ(driver->command("GET", base + "/element/" + headingId + "/text").value, "probe");

        const auto greeting =
            driver->command("POST", base + "/execute/async",
                            {{"script",
                              "const done = arguments[arguments.length - 1];"
                              "window.App.Greet(arguments[0]).then(done, (error) => done('failed: ' + error));"},
                             {"args", {"driver"}}});
        EXPECT_EQ(greeting.value, "Hello driver, It's show time!") << greeting.status;

        const auto stored = driver->command("POST", base + "/execute/sync",
                                            {{"script",
                                              "const before = localStorage.getItem('qv-driver');"
                                              "localStorage.setItem('qv-driver', 'kept');"
                                              "return [localStorage.getItem('qv-probe-launches'), before];"},
                                             {"args", json::array()}});
        EXPECT_EQ(stored.value, (json{launch.launches, launch.storedBefore})) << stored.status;

        // Ending the session ends the application, as closing its window does.
        EXPECT_EQ(driver->command("DELETE", base).status, 200);
        EXPECT_TRUE(x_.waitForNoWindow(programs.front(), kTitle));
        ASSERT_TRUE(waitForNoProgram(*driver));
    }
}

// The web view's transport with answers in another encoding and messages the runtime would never send: every promise
// settles with valid text and the application keeps answering.
TEST_F(WindowTest, TheWindowsCallsAnswerWithRepairedTextAndSurviveMalformedMessages) {
    FakeService server;
    server.on("GET", "/latin1", Answer{.body = "caf\xE9", .contentType = "text/plain; charset=iso-8859-1"});
    server.on("GET", "/at-dev/api/v5/attendance/available-actions/E",
              Answer{.status = 502,
                     .body = "<h1>Passerelle \xE9"
                             "chou\xE9"
                             "e</h1>"});
    auto driver = startDriver({{"QV_AUTOMATION", "1"}, {"QV_API_ORIGIN", server.origin()}});
    ASSERT_TRUE(driver);
    const auto session = driver->newSession(QV_DESKTOP_BINARY_PROBE);
    ASSERT_EQ(session.status, 200) << session.value.dump() << driver->process().standardError();
    const std::string base = "/session/" + session.value["sessionId"].get<std::string>();
    // Each script settles with what the promise gave: ["ok", value] or ["rejected", text].
    const auto settle = [&](const std::string& call, const json& args = json::array()) {
        return driver
            ->command("POST", base + "/execute/async",
                      {{"script", "const done = arguments[arguments.length - 1]; (" + call +
                                      ").then((value) => done(['ok', value]), (error) => done(['rejected', String("
                                      "error)]));"},
                       {"args", args}})
            .value;
    };

    const auto latin1 = settle("window.App.CustomRequest('GET', arguments[0], '', {})", {server.origin() + "/latin1"});
    EXPECT_EQ(latin1[0], "ok") << latin1;
    EXPECT_EQ(latin1[1]["text"], "caf\uFFFD") << latin1;
    EXPECT_EQ(settle("window.App.GetAvailableActions('E')"),
              (json{"rejected", "API returned status 502: <h1>Passerelle \uFFFDchou\uFFFDe</h1>"}));

    const std::string post = "window.webkit.messageHandlers.qv.postMessage";
    struct Case {
        std::string name, script, answer;
    };
    for (const auto& c : std::vector<Case>{
             {"not JSON", post + "('{')", "malformed bridge message: message is not JSON"},
             {"kind not a text", post + "(JSON.stringify({kind: 5}))", R"(malformed bridge message: no text "kind")"},
             {"url not a text", post + "(JSON.stringify({kind: 'openURL', url: {}}))",
              R"(malformed bridge message: no text "url")"},
             {"method not a text", post + "(JSON.stringify({kind: 'call', method: 5}))", "message names no method"},
             {"arguments not a list", post + "(JSON.stringify({kind: 'call', method: 'Greet', args: 'x'}))",
              "error parsing arguments: arguments must be a list"},
         }) {
        const auto answer = driver
                                ->command("POST", base + "/execute/async",
                                          {{"script", "const done = arguments[arguments.length - 1]; " + c.script +
                                                          ".then((text) => done(JSON.parse(text)), (e) => done("
                                                          "'rejected: ' + e));"},
                                           {"args", json::array()}})
                                .value;
        ASSERT_TRUE(answer.is_object()) << c.name << ": " << answer;
        EXPECT_EQ(answer["error"].get<std::string>().rfind(c.answer, 0), 0u) << c.name << ": " << answer;
    }
    EXPECT_EQ(settle("window.App.Greet('still here')"), (json{"ok", "Hello still here, It's show time!"}));
    EXPECT_EQ(driver->command("DELETE", base).status, 200);
    ASSERT_TRUE(waitForNoProgram(*driver));
}

TEST_F(WindowTest, WithoutAutomationAllowedTheApplicationRefusesADriver) {
    auto driver = startDriver({});
    ASSERT_TRUE(driver);
    auto session = std::async(std::launch::async, [&] { return driver->newSession(QV_DESKTOP_BINARY_PROBE); });
    // The driver asks for its session as soon as it reaches the starting program, well before the page has loaded
    // and answered a call: by then a session would have been granted.
    const auto port = driver->process().waitForBridge();
    ASSERT_TRUE(port) << driver->process().standardError();
    ASSERT_EQ(waitForReports(1), std::vector<std::string>{"launch 1: Hello probe, It's show time!"});
    EXPECT_EQ(BridgeClient(*port, kToken).call("Greet", {"again"}).body,
              (json{{"result", "Hello again, It's show time!"}}));
    const bool answered = session.wait_for(std::chrono::seconds(0)) == std::future_status::ready;

    BridgeClient(*port, kToken).call("QuitApp", json::array());
    EXPECT_TRUE(waitForNoProgram(*driver));
    driver->process().signal(SIGTERM);
    const auto answer = session.get();
    EXPECT_FALSE(answered) << "the driver got an answer while the application ran: " << answer.value.dump();
    EXPECT_NE(answer.status, 200) << answer.value.dump();
    EXPECT_EQ(driver->process().standardOutput().find("[AUTOMATION]"), std::string::npos);
}

TEST_F(WindowTest, ASecondStartOnTheSessionBusShowsTheRunningWindowAndEnds) {
    AppProcess bus("/usr/bin/dbus-daemon", {}, home_.path(), {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForOutput("unix:")) << bus.standardError();
    std::string address = bus.standardOutput();
    address.erase(address.find('\n'));
    AppProcess windowManager("/usr/bin/openbox", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, home_.path());
    ASSERT_TRUE(x_.waitForWindowManager());
    auto environment = this->environment();
    environment["DBUS_SESSION_BUS_ADDRESS"] = address;
    AppProcess first(QV_DESKTOP_BINARY, environment, home_.path());
    const auto port = first.waitForBridge();
    ASSERT_TRUE(port) << first.standardError();
    const auto window = x_.waitForWindow(first.pid(), kTitle);
    ASSERT_TRUE(window);
    BridgeClient(*port, kToken).call("MinimizeToTray", json::array());
    ASSERT_TRUE(x_.waitForIconified(*window, true));

    const auto second = runProcess({QV_DESKTOP_BINARY}, environment, home_.path());

    EXPECT_EQ(second.exitStatus, 0) << second.standardError;
    EXPECT_NE(second.standardOutput.find("ℹ️ Quorvane is already running - its window was asked to show\n"),
              std::string::npos)
        << second.standardOutput;
    EXPECT_TRUE(first.waitForOutput("🪟 [SHELL] Another start asked for the window - showing it"));
    EXPECT_TRUE(x_.waitForIconified(*window, false));
    quit(first, *port);
}

}  // namespace
}  // namespace qv::test
