// A store in a temporary home, with the real token protection keyed by a file there.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/data_protector.h"
#include "store/database.h"
#include "support/temp_home.h"

namespace qv::test {

// The first column of every row the query gives, as text ("NULL" for NULL); a failed query fails the test.
inline std::vector<std::string> queryTexts(store::Database& db, std::string_view sql) {
    std::vector<std::string> texts;
    auto connection = db.Conn();
    EXPECT_TRUE(connection.ok());
    if (!connection) return texts;
    const Status read = (*connection)->query(sql, {}, [&](const store::Row& row) {
        texts.push_back(row.optionalText(0).value_or("NULL"));
        return Status{};
    });
    EXPECT_TRUE(read.ok()) << read.error().message();
    return texts;
}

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
