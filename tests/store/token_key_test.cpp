// Where the token key comes from: a key file once one exists, else the desktop secret store, and a new key only
// when nothing can hold an older one.
#include <sodium.h>

#include <deque>

#include "platform/linux/master_key.h"
#include "store/store_fixture.h"

namespace qv::test {
namespace {

using platform::linux_impl::KeyLookup;
using platform::linux_impl::MasterKey;
using Outcome = KeyLookup::Outcome;

// A secret store whose answers the test scripts; what it was given to keep is what it finds later.
class ScriptedSecretStore {
public:
    std::deque<Outcome> answers;  // one per lookup; then Found when a key is kept, else NoKey
    std::optional<MasterKey> kept;
    bool accepts = true;
    int stores = 0;

    platform::linux_impl::SecretStore secretStore() {
        return {[this] { return lookup(); },
                [this](const MasterKey& key) {
                    ++stores;
                    if (accepts) kept = key;
                    return accepts;
                }};
    }

private:
    KeyLookup lookup() {
        Outcome outcome = kept ? Outcome::Found : Outcome::NoKey;
        if (!answers.empty()) {
            outcome = answers.front();
            answers.pop_front();
        }
        if (outcome == Outcome::Found) return {outcome, kept.value_or(MasterKey{}), {}};
        return {outcome, {}, outcome == Outcome::Failed ? "Timeout was reached" : "no session bus"};
    }
};

class TokenKey : public StoreTest {
protected:
    TokenKey() {
        EXPECT_GE(sodium_init(), 0);
        std::filesystem::create_directories(home_.dataFolder());
    }
    Result<MasterKey> load() { return platform::linux_impl::loadTokenKey(home_.dataFolder(), secrets_.secretStore()); }
    bool keyFileExists() const { return std::filesystem::exists(home_.dataFolder() / "token.key"); }

    ScriptedSecretStore secrets_;
};

TEST_F(TokenKey, ASecretStoreThatFailsToAnswerOnceKeepsTheOldKey) {
    const auto first = load();
    ASSERT_TRUE(first);
    EXPECT_EQ(secrets_.kept, *first) << "a new key goes to the secret store";

    // Locked keyring, service still starting, time-out, an unlock prompt dismissed (answered as "no value"): no new
    // key, and nothing written in its place.
    for (const Outcome outcome : {Outcome::Failed, Outcome::NoSecretStore, Outcome::NoKey}) {
        secrets_.answers = {outcome};
        const auto failed = load();
        ASSERT_FALSE(failed);
        EXPECT_NE(failed.error().message().find("tried again at next start"), std::string::npos)
            << failed.error().message();
        EXPECT_FALSE(keyFileExists());
        EXPECT_EQ(secrets_.stores, 1);
        EXPECT_EQ(secrets_.kept, *first);
    }

    const auto later = load();
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, *first);
}

TEST_F(TokenKey, ADamagedSecretStoreEntryIsReplacedByANewKey) {
    ASSERT_TRUE(load());
    secrets_.answers = {Outcome::Damaged};
    const auto renewed = load();
    ASSERT_TRUE(renewed) << renewed.error().message();
    EXPECT_EQ(secrets_.stores, 2);
    EXPECT_EQ(secrets_.kept, *renewed);
}

TEST_F(TokenKey, WithoutASecretStoreTheKeyFileIsTheKeyFromThenOn) {
    secrets_.answers = {Outcome::NoSecretStore};
    const auto first = load();
    ASSERT_TRUE(first);
    EXPECT_TRUE(keyFileExists());
    EXPECT_EQ(secrets_.stores, 0);

    // A secret store that shows up later, even holding a key, does not replace the file's.
    secrets_.kept = MasterKey{1, 2, 3};
    const auto again = load();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
}

TEST_F(TokenKey, ASecretStoreThatCannotKeepTheNewKeyLeavesItInTheKeyFile) {
    secrets_.accepts = false;
    const auto first = load();
    ASSERT_TRUE(first);
    EXPECT_TRUE(keyFileExists());
    secrets_.answers = {Outcome::Failed};
    const auto again = load();
    ASSERT_TRUE(again) << "the file is the key; the secret store is not asked";
    EXPECT_EQ(*again, *first);
}

TEST_F(TokenKey, TokensSealedBeforeAFailedAnswerOpenAgainAtTheNextStart) {
    const auto protector = [&] {
        return std::make_shared<platform::linux_impl::SodiumDataProtector>([this] { return load(); });
    };
    const auto sealed = protector()->protect("access-token");
    ASSERT_TRUE(sealed);

    secrets_.answers = {Outcome::Failed};
    const auto locked = protector()->unprotect(*sealed);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message(),
              "failed to load the token protection key: the desktop secret store did not answer (Timeout was "
              "reached); tried again at next start");

    const auto opened = protector()->unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, "access-token");
}

}  // namespace
}  // namespace qv::test
