// A store in a temporary home, with the real token protection keyed by a file there.
#pragma once

#include <gtest/gtest.h>

#include "platform/data_protector.h"
#include "store/database.h"
#include "support/temp_home.h"

namespace qv::test {

class StoreTest : public ::testing::Test {
protected:
    std::shared_ptr<store::Database> openStore() {
        testing::internal::CaptureStdout();
        auto db = store::InitDB(platform::makeDataProtector(home_.dataFolder()));
        initOutput_ = testing::internal::GetCapturedStdout();
        if (!db) ADD_FAILURE() << db.error().message();
        return db ? *db : nullptr;
    }

    ScopedEnv noSecretService_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    TempHome home_;
    std::string initOutput_;
};

}  // namespace qv::test
