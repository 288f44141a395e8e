#include "gateway/location_service.h"

#include "gateway_fixture.h"

namespace qv::test {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class LocationServiceTest : public GatewayTest {
protected:
    gateway::LocationService& location() { return *gateway().location; }
};

TEST_F(LocationServiceTest, AsksTheServiceForJsonWithNothingOfItsOwn) {
    geo_.on("GET", "/json",
            Answer{.body = R"({"ip":"203.0.113.7","city":"Lagos","region":"Lagos","country":"NG",)"
                           R"("loc":"6.4541,3.3947","org":"AS1","timezone":"Africa/Lagos"})"});

    auto found = location().GetCurrentLocation();

    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(json(toJson(*found)), json({{"ip", "203.0.113.7"},
                                          {"city", "Lagos"},
                                          {"region", "Lagos"},
                                          {"country", "NG"},
                                          {"loc", "6.4541,3.3947"}}));
    const auto sent = geo_.onlyRequest();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_THAT(sent.headerNames(), ElementsAre("host", "user-agent"));
}

TEST_F(LocationServiceTest, ReadsTheAnswerWhateverItsStatus) {
    geo_.on("GET", "/json", Answer{.status = 429, .body = R"({"error":"rate limited"})"});
    auto found = location().GetCurrentLocation();
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(json(toJson(*found)), json({{"ip", ""}, {"city", ""}, {"region", ""}, {"country", ""}, {"loc", ""}}));
}

TEST(DecodeLocation, ReadsTheFirstValueOnly) {
    struct Case {
        std::string body;
        std::string city;
        std::string error;  // empty: decoded
    };
    for (const auto& c : std::vector<Case>{
             {R"({"city":"Abuja"} and more)", "Abuja", ""},
             {R"({"city":null,"ip":"1.2.3.4"})", "", ""},
             {"null", "", ""},
             {"<html><body>Too Many Requests</body></html>", "", "parse error at line 1, column 1"},
             {"", "", "parse error"},
             {R"({"city":5})", "", "cannot unmarshal number into the location's \"city\" text"},
             {"[]", "", "cannot unmarshal array into a location"},
         }) {
        auto found = gateway::decodeLocation(c.body);
        if (c.error.empty()) {
            ASSERT_TRUE(found) << c.body << ": " << found.error().message();
            EXPECT_EQ(found->City, c.city) << c.body;
        } else {
            ASSERT_FALSE(found) << c.body;
            EXPECT_THAT(found.error().message(), StartsWith(c.error)) << c.body;
        }
    }
}

TEST_F(LocationServiceTest, WithoutNetworkTheClientsErrorComesBackUnchanged) {
    auto unreachable = gateway::LocationService("http://127.0.0.1:1").GetCurrentLocation();
    ASSERT_FALSE(unreachable);
    EXPECT_THAT(unreachable.error().message(), StartsWith("GET \"http://127.0.0.1:1/json\": "));
}

}  // namespace
}  // namespace qv::test
