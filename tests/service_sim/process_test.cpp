#include "support/process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "command_line.h"
#include "support/temp_home.h"

extern char** environ;

namespace qv::sim::test {
namespace {

// The simulator as scripts run it: started with a pipe on its standard output, read line by line.
class RunningSimulator {
public:
    RunningSimulator(std::vector<std::string> args, const std::map<std::string, std::string>& environment) {
        std::vector<std::string> envText;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            if (environment.count(text.substr(0, text.find('='))) == 0) envText.push_back(text);
        }
        for (const auto& [name, value] : environment) {
            if (!value.empty()) envText.push_back(name + "=" + value);
        }
        std::vector<char*> envp, argp;
        for (auto& entry : envText) envp.push_back(entry.data());
        envp.push_back(nullptr);
        args.insert(args.begin(), QV_SERVICE_SIM_BINARY);
        for (auto& arg : args) argp.push_back(arg.data());
        argp.push_back(nullptr);

        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned = ::posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) throw std::runtime_error("cannot start the simulator");
        output_ = ::fdopen(fds[0], "r");
    }
    ~RunningSimulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr) ::fclose(output_);
    }

    // The next line it printed; empty at the end of its output.
    std::string nextLine() {
        std::string line;
        for (int c = std::fgetc(output_); c != EOF && c != '\n'; c = std::fgetc(output_)) line += static_cast<char>(c);
        return line;
    }
    // Stops it with SIGTERM: its exit status and everything it printed after.
    std::pair<int, std::string> terminate() {
        ::kill(pid_, SIGTERM);
        std::string rest;
        for (std::string line = nextLine(); !line.empty(); line = nextLine()) rest += line + "\n";
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, rest};
    }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

TEST(ServiceSimProcess, PrintsTheAccountAndTheReadyLineServesAndStopsOnSigterm) {
    qv::test::TempHome home;
    qv::test::writeFile(home.path() / "sim.env",
                        "EMPLOYEE_API_TOKEN=from-the-file\nALSO_WORKING_API_SECRET_KEY=widget-key-from-the-file\n");
    RunningSimulator simulator({"--port", "0", "--env-file", (home.path() / "sim.env").string()},
                               {{"EMPLOYEE_API_TOKEN", "from-the-environment"},
                                {"ALSO_WORKING_API_SECRET_KEY", ""},
                                {"QV_SIM_ACCOUNT_EMAIL", "demo@northwind.example"}});
    std::string printed, port, authPort;
    static const std::regex readyLine(
        R"(🌐 \[SIM\] Listening: API http://127\.0\.0\.1:([0-9]+), authentication http://127\.0\.0\.1:([0-9]+), )"
        R"(geolocation http://127\.0\.0\.1:[0-9]+)");
    while (port.empty()) {
        const std::string line = simulator.nextLine();
        if (line.empty()) break;
        printed += line + "\n";
        if (std::smatch ready; std::regex_match(line, ready, readyLine)) {
            port = ready[1];
            authPort = ready[2];
        }
    }
    ASSERT_FALSE(port.empty()) << printed;
    EXPECT_NE(port, authPort);
    EXPECT_NE(printed.find("Sign-in account: demo@northwind.example / "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Branch code: QV7K2M"), std::string::npos) << printed;

    httplib::Client client("127.0.0.1", std::stoi(port));
    // The environment wins over the file; the file fills what the environment lacks.
    EXPECT_EQ(
        client.Get("/dev-hr/api/public/branch/QV7K2M/", {{"x-internal-service-token", "from-the-environment"}})->status,
        200);
    EXPECT_EQ(client.Get("/dev-hr/api/public/branch/QV7K2M/", {{"x-internal-service-token", "from-the-file"}})->status,
              401);
    EXPECT_EQ(client
                  .Get("/at-dev/api/v5/attendance/available-actions/e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f601",
                       {{"Authorization", "widget-key-from-the-file"}})
                  ->status,
              200);

    const auto [status, rest] = simulator.terminate();
    EXPECT_EQ(status, 0);
    EXPECT_NE(rest.find("api GET /dev-hr/api/public/branch/QV7K2M/ -> 200"), std::string::npos) << rest;
    EXPECT_NE(rest.find("👋 [SIM] Stopped"), std::string::npos) << rest;
}

TEST(ServiceSimProcess, RefusesToStartWithoutTheCoresCredentials) {
    qv::test::TempHome home;
    const auto result = qv::test::runProcess(
        {QV_SERVICE_SIM_BINARY}, {{"EMPLOYEE_API_TOKEN", ""}, {"ALSO_WORKING_API_SECRET_KEY", "key"}}, home.path());
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("EMPLOYEE_API_TOKEN is not set"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardOutput.find("Listening"), std::string::npos);
}

TEST(ServiceSimCommandLine, ReadsOptionsAndNamesWhatIsWrong) {
    const auto line =
        parseCommandLine({"--port", "8765", "--auth-port", "8766", "--geo-port", "8767", "--token-lifetime", "605",
                          "--capture-interval", "2", "--device-check", "object", "--pending-kiosks", "--quiet"});
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(line->ports.api, 8765);
    EXPECT_EQ(line->ports.auth, 8766);
    EXPECT_EQ(line->ports.geo, 8767);
    EXPECT_EQ(line->config.deviceCheckForm, DeviceCheckForm::Object);
    EXPECT_EQ(line->config.tokenLifetime, std::chrono::seconds(605));
    EXPECT_EQ(line->config.captureIntervalMinutes, 2);
    EXPECT_FALSE(line->config.approveKiosks);
    EXPECT_FALSE(line->config.logRequests);

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {{"--port"}, "--port needs a value"},
             {{"--port", "70000"}, "--port needs a whole number from 0 to 65535, not \"70000\""},
             {{"--port", "80a"}, "--port needs a whole number from 0 to 65535, not \"80a\""},
             {{"--token-lifetime", "0"}, "--token-lifetime needs a whole number from 1 to 2592000, not \"0\""},
             {{"--capture-interval", ""}, "--capture-interval needs a whole number from 1 to 1440, not \"\""},
             {{"--host", "0.0.0.0"}, "unknown option: --host"},
             {{"--geo-port", "-1"}, "--geo-port needs a whole number from 0 to 65535, not \"-1\""},
             {{"--device-check", "table"}, "--device-check needs list or object"},
         }) {
        const auto parsed = parseCommandLine(c.args);
        ASSERT_FALSE(parsed.ok()) << c.error;
        EXPECT_EQ(parsed.error().message(), c.error);
    }
}

}  // namespace
}  // namespace qv::sim::test
