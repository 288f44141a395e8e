// Closing the store before the process ends: what was written is in the database file itself, with no write-ahead
// log left beside it, and nothing can use the store afterwards.
#include <gmock/gmock.h>

#include "store/store_fixture.h"

namespace qv::test {
namespace {

class CloseStore : public StoreTest {
protected:
    std::filesystem::path writeAheadLog() const { return home_.dataFolder() / "qv_app.db-wal"; }
};

TEST_F(CloseStore, LeavesTheWritesInTheFileAndRefusesLaterUse) {
    auto db = openStore();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->SaveCommonMode(true));
    ASSERT_TRUE(std::filesystem::exists(writeAheadLog()));

    db->Close();
    EXPECT_FALSE(std::filesystem::exists(writeAheadLog()));
    const auto refused = db->LoadCommonMode();
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(), testing::HasSubstr("the store is closed"));

    // A later process finds the write in the file.
    auto reopened = openStore();
    ASSERT_TRUE(reopened);
    const auto common = reopened->LoadCommonMode();
    ASSERT_TRUE(common);
    EXPECT_TRUE(*common);
}

TEST_F(CloseStore, AConnectionInUseFinishesItsWorkAndClosesWhenReturned) {
    auto db = openStore();
    ASSERT_TRUE(db);
    {
        auto lease = db->Conn();
        ASSERT_TRUE(lease);
        db->Close();
        EXPECT_TRUE((*lease)->exec("DELETE FROM activities"));
        EXPECT_TRUE(std::filesystem::exists(writeAheadLog()));
    }
    EXPECT_FALSE(std::filesystem::exists(writeAheadLog()));
}

}  // namespace
}  // namespace qv::test
