// A gateway wired to loopback fake servers, a store in a temporary home, fake device facts and recording links, with
// time-outs shortened by a factor and waits recorded instead of slept. Everything the gateway prints is captured, and
// no secret may appear in it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gateway/gateway.h"
#include "platform/data_protector.h"
#include "store/database.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace qv::test {

inline constexpr const char* kInternalToken =
    "internaltoken0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdef";
inline constexpr const char* kWidgetKey = "8d0c2f4e-5b7a-4c1e-9f3d-2a6b8e1c4d7f";
inline constexpr const char* kAccessToken = "access.token.value";
inline constexpr const char* kRefreshToken = "refresh.token.value";
inline constexpr const char* kPassword = "pa55word!";
inline constexpr const char* kCompany = "c0ffee00-0000-4000-8000-000000000001";
inline constexpr const char* kBranch = "b4a9c000-0000-4000-8000-000000000002";
inline constexpr const char* kEmployee = "e3100000-0000-4000-8000-000000000003";
inline constexpr const char* kDevice = "d3700000-0000-4000-8000-000000000004";
inline constexpr const char* kCode = "00-1A-2B-3C-4D-5E";

class FakeInterfaces : public platform::NetworkInterfaces {
public:
    Result<std::vector<platform::NetworkInterface>> list() override { return interfaces; }
    Result<std::vector<platform::NetworkInterface>> interfaces = std::vector<platform::NetworkInterface>{
        {.index = 1, .name = "lo", .up = true, .loopback = true, .hardwareAddress = {0, 0, 0, 0, 0, 0}},
        {.index = 2,
         .name = "eth0",
         .up = true,
         .loopback = false,
         .hardwareAddress = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
    };
};

class FakeMachine : public platform::MachineInfo {
public:
    std::optional<std::string> hostName() override { return host; }
    std::optional<std::string> model() override { return machineModel; }
    std::string osText() override { return os; }

    std::optional<std::string> host = "DESK-01";
    std::optional<std::string> machineModel = "X500";
    std::string os = "Linux";
};

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        if (!withStore_) return;
        auto opened = store::InitDB(platform::makeDataProtector(home_.dataFolder()));
        ASSERT_TRUE(opened) << opened.error().message();
        db_ = *opened;
        output();  // the store's own start-up lines
    }

    void TearDown() override {
        const std::string printed = printed_ + ::testing::internal::GetCapturedStdout();
        // The test's failure messages went to the captured output too.
        if (HasFailure()) std::cerr << printed;
        for (const char* secret : {kInternalToken, kWidgetKey, kAccessToken, kRefreshToken, kPassword}) {
            EXPECT_THAT(printed, ::testing::Not(::testing::HasSubstr(secret))) << "a secret was printed";
        }
    }

    // What was printed since the previous call (or since the test began).
    std::string output() {
        const std::string recent = ::testing::internal::GetCapturedStdout();
        printed_ += recent;
        ::testing::internal::CaptureStdout();
        return recent;
    }

    // Built on first use, so that a test may change the time-out divisor or the links first.
    gateway::Gateway& gateway() {
        if (!gateway_) gateway_ = std::make_unique<gateway::Gateway>(gateway::makeGateway(config(), links()));
        return *gateway_;
    }

    gateway::GatewayConfig config() {
        return gateway::GatewayConfig{
            .apiOrigin = api_.origin(),
            .authOrigin = auth_.origin(),
            .geoUrl = geo_.origin(),
            .timing = {
                .timeout = [this](std::chrono::milliseconds wait) { return wait / timeoutDivisor_; },
                .sleep = [this](std::chrono::milliseconds wait) { sleeps_.push_back(wait); },
                .now =
                    [this] {
                        clock_ += std::chrono::milliseconds(1234);
                        return clock_;
                    },
            },
        };
    }

    gateway::GatewayLinks links() {
        return gateway::GatewayLinks{
            .db = db_,
            .interfaces = interfaces_,
            .machine = machine_,
            .session =
                {
                    .companyUUID = [this] { return companyUUID_; },
                    .branchUUID = [this] { return branchUUID_; },
                    .setBranchUUID = [this](const std::string& branch) { branchUUID_ = branch; },
                },
            .setProfileUUIDs = [this](
                                   const std::string& company, const std::string& branch,
                                   const std::string& employee) { profiles_.emplace_back(company, branch, employee); },
            .deviceSettingsChanged = [this](bool capture,
                                            std::int64_t minutes) { deviceSettings_.emplace_back(capture, minutes); },
            .screenshotBaseChanged = [this](const std::string& base) { screenshotBases_.push_back(base); },
        };
    }

    ScopedEnv noSecretService_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    ScopedEnv internalToken_{"EMPLOYEE_API_TOKEN", kInternalToken};
    ScopedEnv widgetKey_{"ALSO_WORKING_API_SECRET_KEY", kWidgetKey};
    TempHome home_;
    // Opening a store costs time; only the tests of calls that use one ask for it.
    bool withStore_ = false;
    std::shared_ptr<store::Database> db_;
    FakeService api_;
    FakeService auth_;
    FakeService geo_;
    std::shared_ptr<FakeInterfaces> interfaces_ = std::make_shared<FakeInterfaces>();
    std::shared_ptr<FakeMachine> machine_ = std::make_shared<FakeMachine>();

    // 10 s become 100 ms unless a test says otherwise.
    int timeoutDivisor_ = 100;
    std::vector<std::chrono::milliseconds> sleeps_;
    TimePoint clock_ = TimePoint(std::chrono::seconds(1767225600));  // 2026-01-01 00:00:00 UTC
    std::string companyUUID_;
    std::string branchUUID_;
    std::vector<std::tuple<std::string, std::string, std::string>> profiles_;
    std::vector<std::pair<bool, std::int64_t>> deviceSettings_;
    std::vector<std::string> screenshotBases_;

private:
    std::unique_ptr<gateway::Gateway> gateway_;
    std::string printed_;
};

}  // namespace qv::test
