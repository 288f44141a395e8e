#include "sim_fixture.h"

namespace qv::sim::test {
namespace {

const std::string kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 13);
const std::string kPng("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);

class FaceTest : public SimulatorTest {
protected:
    Answer recognise(const std::string& image, const std::string& origin = "", const std::string& company = "") {
        const httplib::MultipartFormDataItems items = {
            {"collection_name", company.empty() ? seed().company.uuid : company, "", ""},
            {"branch_id", seed().branch.uuid, "", ""},
            {"threshold", "80", "", ""},
            {"file", image, "recognition_capture.jpg", "image/jpeg"},
        };
        httplib::Headers headers = {{"Accept", "application/json"}};
        if (!origin.empty()) headers.emplace("Origin", origin);
        return answerOf(clientFor("/dev-aws").Post("/dev-aws/api/v1/recognition", headers, items));
    }
};

TEST_F(FaceTest, RecognitionNamesTheSeededEmployeeForAnyJpegAndAnswersThePagesOrigin) {
    const auto named = recognise(kJpeg, "app://localhost");
    ASSERT_EQ(named.status, 200);
    EXPECT_EQ(named.body.at("status"), "success");
    EXPECT_EQ(named.body.at("data").at("user_id"), seed().account.employeeUuid);
    EXPECT_GT(named.body.at("data").at("confidence").get<double>(), 80.0);
    EXPECT_EQ(named.headers.find("Access-Control-Allow-Origin")->second, "app://localhost");

    const std::string ben = seed().employees[1].uuid;
    ASSERT_EQ(post("/__sim/recognition", {{"employee_uuid", ben}}).status, 200);
    const auto fromBridge = recognise(kJpeg, "http://127.0.0.1:41234");
    EXPECT_EQ(fromBridge.body.at("data").at("user_id"), ben);
    EXPECT_EQ(fromBridge.headers.find("Access-Control-Allow-Origin")->second, "http://127.0.0.1:41234");

    EXPECT_EQ(recognise(kJpeg, "https://elsewhere.example").headers.count("Access-Control-Allow-Origin"), 0u);
    EXPECT_EQ(recognise(kPng).status, 422);
    EXPECT_EQ(recognise(kJpeg, "", "unknown-collection").status, 404);
    EXPECT_EQ(send("POST", "/dev-aws/api/v1/recognition", {}, "{}").status, 400);

    ASSERT_EQ(post("/__sim/recognition", {{"employee_uuid", ""}}).status, 200);
    EXPECT_EQ(recognise(kJpeg).body.at("status"), "failed");
}

TEST_F(FaceTest, PreflightsAreAnsweredOnlyForThePagesOrigins) {
    const auto allowed = send("OPTIONS", "/dev-aws/api/v1/recognition",
                              {{"Origin", "app://localhost"}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(allowed.status, 204);
    EXPECT_EQ(allowed.headers.find("Access-Control-Allow-Origin")->second, "app://localhost");
    const auto refused = send("OPTIONS", "/dev-aws/api/v1/recognition", {{"Origin", "http://192.168.1.5:8080"}});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.headers.count("Access-Control-Allow-Origin"), 0u);
}

TEST_F(SimulatorTest, LivenessGivesFakeCredentialsASessionAndAVerdictNamingTheEmployee) {
    const auto credentials =
        post("/dev-aws/api/v1/liveness/temporary-credentials", {{"name", "liveness-check-app"}}, internal());
    ASSERT_EQ(credentials.status, 200);
    for (const char* key : {"access_key_id", "secret_access_key", "session_token", "region"}) {
        EXPECT_FALSE(credentials.body.at("data").at(key).get<std::string>().empty()) << key;
    }
    const auto session = post("/dev-aws/api/v1/liveness", json::object(), internal());
    ASSERT_EQ(session.status, 200);
    const std::string id = session.body.at("data").at("session_id");

    const std::string query = "?branch_id=" + seed().branch.uuid + "&threshold=70";
    const auto verdict = get("/dev-aws/api/v1/liveness/" + id + "/" + seed().company.uuid + query, internal());
    ASSERT_EQ(verdict.status, 200);
    EXPECT_GT(verdict.body.at("confidence").get<double>(), 80.0);
    EXPECT_EQ(verdict.body.at("data").at("data").at("recognition").at("data").at("user_id"),
              seed().account.employeeUuid);

    EXPECT_EQ(get("/dev-aws/api/v1/liveness/unknown-session/" + seed().company.uuid + query, internal()).status, 404);
    EXPECT_EQ(get("/dev-aws/api/v1/liveness/" + id + "/" + seed().company.uuid + "?branch_id=" + seed().branch.uuid +
                      "&threshold=high",
                  internal())
                  .status,
              400);
}

TEST_F(SimulatorTest, LocationServicesAnswerInTheShapesTheClientsRead) {
    const auto ip = get("/json");
    ASSERT_EQ(ip.status, 200);
    for (const char* key : {"ip", "city", "region", "country", "loc"}) {
        EXPECT_FALSE(ip.body.at(key).get<std::string>().empty()) << key;
    }
    EXPECT_NE(ip.body.at("loc").get<std::string>().find(','), std::string::npos);

    const auto place = get("/reverse?lat=52.52&lon=13.41&format=json&accept-language=en");
    ASSERT_EQ(place.status, 200);
    EXPECT_EQ(place.body.at("address").at("city"), "Berlin");
    EXPECT_EQ(place.body.at("address").at("country"), "Germany");
    for (const char* bad : {"/reverse?lat=north&lon=13.41&format=json", "/reverse?lat=91&lon=13.41&format=json",
                            "/reverse?lon=13.41&format=json", "/reverse?lat=52.52&lon=13.41&format=html"}) {
        EXPECT_EQ(get(bad).status, 400) << bad;
    }
}

}  // namespace
}  // namespace qv::sim::test
