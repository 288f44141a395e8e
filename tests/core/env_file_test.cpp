#include "core/env_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <functional>

#include "core/install_layout.h"
#include "support/temp_home.h"

namespace qv {
namespace {

using test::ScopedEnv;
using test::writeFile;

TEST(ParseEnvText, AcceptsTheUsualForms) {
    auto entries = parseEnvText(
        "# credentials\n"
        "\n"
        "SPACES_ACCESS_KEY_ID=AKIA1234\n"
        "export EMPLOYEE_API_TOKEN = \"quoted value # not a comment\"\n"
        "ALSO_WORKING_API_SECRET_KEY='single quoted'\n"
        "EMPTY=\n"
        "TRAILING=value # comment\r\n");
    ASSERT_TRUE(entries) << entries.error().message();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SPACES_ACCESS_KEY_ID", "AKIA1234"},
        {"EMPLOYEE_API_TOKEN", "quoted value # not a comment"},
        {"ALSO_WORKING_API_SECRET_KEY", "single quoted"},
        {"EMPTY", ""},
        {"TRAILING", "value"},
    };
    ASSERT_EQ(entries->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*entries)[i].key, expected[i].first);
        EXPECT_EQ((*entries)[i].value, expected[i].second);
    }
}

TEST(ParseEnvText, OneBadLineFailsTheWholeText) {
    for (const char* text :
         {"GOOD=1\njust some words\n", "=value\n", "1KEY=value\n", "KEY=\"unterminated\n", "KEY='a' trailing\n"}) {
        EXPECT_FALSE(parseEnvText(text)) << text;
    }
}

class LoadEnvFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(work_);
        std::filesystem::create_directories(programFolder_);
    }
    std::string value(const char* name) {
        const char* v = std::getenv(name);
        return v ? v : "<unset>";
    }

    test::TempHome home_;
    std::filesystem::path work_ = home_.path() / "work";
    std::filesystem::path appData_ = home_.path() / "roaming";
    std::filesystem::path programFolder_ = home_.path() / "bin";
    ScopedEnv appDataVar_{"APPDATA", appData_.string()};
    ScopedEnv first_{"QV_TEST_FIRST", std::nullopt};
    ScopedEnv second_{"QV_TEST_SECOND", std::nullopt};
};

TEST_F(LoadEnvFile, WorkingDirectoryFileWinsAndEnvironmentKeepsItsValues) {
    test::ScopedWorkingDirectory inWork(work_);
    writeFile(work_ / ".env", "QV_TEST_FIRST=from-cwd\nQV_TEST_SECOND=from-cwd\n");
    writeFile(appData_ / "Velmora" / "QV Desktop" / ".env", "QV_TEST_FIRST=from-appdata\n");
#ifdef _WIN32
    // Windows' environment holds no empty variable (an empty value removes it): a value of its own stands in.
    const std::string presetValue = "preset";
#else
    const std::string presetValue;  // present, even empty, wins over the file
#endif
    ScopedEnv preset("QV_TEST_SECOND", presetValue);

    testing::internal::CaptureStdout();
    loadEnvFile((programFolder_ / "qv-desktop").string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "✅ .env file loaded from: .env\n");
    EXPECT_EQ(value("QV_TEST_FIRST"), "from-cwd");
    EXPECT_EQ(value("QV_TEST_SECOND"), presetValue);
}

TEST_F(LoadEnvFile, UnusableFileIsSkippedWithAWarningAndTheNextCandidateLoads) {
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
        std::string reason;
    };
    for (const auto& c : std::vector<Case>{
             {"cannot be parsed", [](const auto& path) { writeFile(path, "QV_TEST_SECOND=never\nnot a setting\n"); },
              "line 2: expected KEY=VALUE"},
             {"a folder named .env", [](const auto& path) { std::filesystem::create_directories(path); },
#ifdef _WIN32
              "open .env: Permission denied"},  // Windows refuses to open a folder as a file
#else
              "read .env: not a regular file"},
             // Opening a pipe for reading waits for a writer: the start would hang.
             {"a named pipe named .env", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
              "read .env: not a regular file"},
#endif
         }) {
        test::ScopedWorkingDirectory inWork(work_);
        std::filesystem::remove_all(work_ / ".env");
        c.make(work_ / ".env");
        writeFile(appData_ / "Velmora" / "QV Desktop" / ".env", "QV_TEST_FIRST=from-appdata\n");
        ScopedEnv first("QV_TEST_FIRST", std::nullopt);

        testing::internal::CaptureStdout();
        loadEnvFile((programFolder_ / "qv-desktop").string());
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "⚠️  Skipping .env file .env: " + c.reason +
                      "\n✅ .env file loaded from: " + (appData_ / "Velmora" / "QV Desktop" / ".env").string() + "\n")
            << c.name;
        EXPECT_EQ(value("QV_TEST_FIRST"), "from-appdata") << c.name;
        EXPECT_EQ(value("QV_TEST_SECOND"), "<unset>") << c.name;
    }
}

TEST_F(LoadEnvFile, ProgramFolderIsTheLastCandidateAndMayBeRelative) {
    test::ScopedWorkingDirectory inWork(work_);
    writeFile(work_ / "bin" / ".env", "QV_TEST_FIRST=beside-program\n");

    testing::internal::CaptureStdout();
    loadEnvFile("bin/qv-desktop");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "✅ .env file loaded from: " + (std::filesystem::path("bin") / ".env").string() + "\n");
    EXPECT_EQ(value("QV_TEST_FIRST"), "beside-program");
}

TEST_F(LoadEnvFile, NoFilePrintsTheFiveLinesAndCreatesTheAppDataFolder) {
    test::ScopedWorkingDirectory inWork(work_);
    testing::internal::CaptureStdout();
    loadEnvFile((programFolder_ / "qv-desktop").string());
    const std::string folder = (appData_ / "Velmora" / "QV Desktop").string();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "⚠️  No .env file found in standard locations\n"
              "   📁 App Data Location: " +
                  folder +
                  "\n"
                  "   ℹ️  Create a .env file in the App Data location with your credentials\n"
                  "   📖 See " +
                  std::string(install::configurationGuide()) +
                  " for setup instructions\n"
                  "   Falling back to system environment variables\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(AppDataFolder, FallsBackToTheXdgConfigFolderWithoutAppData) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows always has %APPDATA%; the XDG fallback is the Linux build's";
#endif
    ScopedEnv noAppData("APPDATA", std::nullopt);
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/tmp/config-home");
        EXPECT_EQ(appDataFolder(), std::filesystem::path("/tmp/config-home/Velmora/QV Desktop"));
    }
    ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(appDataFolder(), std::filesystem::path("/home/someone/.config/Velmora/QV Desktop"));
}

}  // namespace
}  // namespace qv
