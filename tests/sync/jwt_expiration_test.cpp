#include "sync/jwt_expiration.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base64.h"

namespace qv::sync {
namespace {

std::string urlSafeUnpadded(const std::string& text) {
    std::string encoded = base64::encode(text);
    std::replace(encoded.begin(), encoded.end(), '+', '-');
    std::replace(encoded.begin(), encoded.end(), '/', '_');
    encoded.erase(encoded.find_last_not_of('=') + 1);
    return encoded;
}

std::string token(const std::string& claimsPart) { return "eyJhbGciOiJIUzI1NiJ9." + claimsPart + ".c2lnbmF0dXJl"; }

TEST(GetJWTExpiration, ReadsExpFromEitherAlphabetWithOrWithoutPadding) {
    // "~~~" and "???" encode to "fn5+" and "Pz8/": characters that differ between the two alphabets.
    const std::string mixedClaims = R"({"exp":1765800000,"n":"~~~???"})";
    ASSERT_NE(base64::encode(mixedClaims).find_first_of("+/"), std::string::npos);
    struct Case {
        const char* name;
        std::string claimsPart;
        std::int64_t exp;
    };
    const std::string twoShort = urlSafeUnpadded(R"({"exp":1765800000,"ab":1})");
    ASSERT_EQ(twoShort.size() % 4, 2u);
    for (const auto& c : std::vector<Case>{
             {"needs two '='", twoShort, 1765800000},
             {"needs one '='", urlSafeUnpadded(R"({"exp":176580000})"), 176580000},
             {"needs none", urlSafeUnpadded(R"({"exp":1765800000})"), 1765800000},
             {"url-safe alphabet", urlSafeUnpadded(mixedClaims), 1765800000},
             {"standard alphabet", base64::encode(mixedClaims), 1765800000},
             {"fraction cut toward zero", urlSafeUnpadded(R"({"exp":1765800000.9})"), 1765800000},
             {"negative fraction", urlSafeUnpadded(R"({"exp":-2.5})"), -2},
             {"largest whole number", urlSafeUnpadded(R"({"exp":9223372036854775807})"), INT64_MAX},
         }) {
        auto exp = getJWTExpiration(token(c.claimsPart));
        ASSERT_TRUE(exp) << c.name << ": " << exp.error().message();
        EXPECT_EQ(*exp, c.exp) << c.name;
    }
}

TEST(GetJWTExpiration, ReportsWhatIsWrongWithTheToken) {
    struct Case {
        std::string token, error;
    };
    for (const auto& c : std::vector<Case>{
             {"not-a-jwt", "invalid token format"},
             {"a.b", "invalid token format"},
             {"a.b.c.d", "invalid token format"},
             {token("!!!!"), "failed to decode segment: illegal base64 data"},
             {token(urlSafeUnpadded("not json")), "failed to unmarshal claims: invalid JSON"},
             {token(urlSafeUnpadded("[1,2]")), "failed to unmarshal claims: claims are not a JSON object"},
             {token(urlSafeUnpadded(R"({"sub":"x"})")), "exp claim not found"},
             {token(urlSafeUnpadded(R"({"exp":"1765800000"})")), "exp claim is not a number"},
             {token(urlSafeUnpadded(R"({"exp":null})")), "exp claim is not a number"},
             {token(urlSafeUnpadded(R"({"exp":17672256006666666666666666666})")), "exp claim is out of range"},
             {token(urlSafeUnpadded(R"({"exp":9223372036854775808})")), "exp claim is out of range"},
             {token(urlSafeUnpadded(R"({"exp":-9.3e18})")), "exp claim is out of range"},
         }) {
        auto exp = getJWTExpiration(c.token);
        ASSERT_FALSE(exp) << c.token;
        EXPECT_EQ(exp.error().message(), c.error) << c.token;
    }
}

}  // namespace
}  // namespace qv::sync
