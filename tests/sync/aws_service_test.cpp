#include "sync/aws_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "gateway/http_client.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/s3rver_peer.h"
#include "support/temp_home.h"

namespace qv::sync {
namespace {

using namespace std::chrono_literals;

constexpr const char* kS3rverKey = "S3RVER";
constexpr const char* kS3rverSecret = "S3RVER";

std::shared_ptr<AWSService> service(SpacesConfig config) {
    auto created = AWSService::create(std::move(config));
    EXPECT_TRUE(created) << created.error().message();
    return created ? *created : nullptr;
}

// Reads an object back from the peer with a signed GET of our own.
Result<http::Response> getObject(const std::string& endpointURL, const std::string& key) {
    http::Request request;
    request.url = endpointURL + "/" + key;
    request.setHeader("x-amz-content-sha256", sha256Hex(""));
    request.awsSigV4 = http::AwsSigV4{"aws:amz:nyc3:s3", std::string(kS3rverKey) + ":" + kS3rverSecret};
    return http::send(request);
}

class AWSServiceOnS3rver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::TempHome();
        peer_ = new test::S3rverPeer(folder_->path() / "s3rver");
    }
    static void TearDownTestSuite() {
        delete peer_;
        delete folder_;
    }
    void SetUp() override { ASSERT_TRUE(peer_->ready()) << peer_->error(); }

    SpacesConfig config(std::string key = kS3rverKey, std::string secret = kS3rverSecret) const {
        return SpacesConfig{.endpoint = peer_->endpoint(), .accessKeyId = key, .secretAccessKey = secret};
    }
    std::string bucketEndpoint() const { return "http://quorvane.s3.localhost:" + std::to_string(peer_->port()); }

    static inline test::TempHome* folder_ = nullptr;
    static inline test::S3rverPeer* peer_ = nullptr;
    test::TempHome home_;
};

TEST_F(AWSServiceOnS3rver, UploadsLandUnderTheKeyWithTheirContentTypeAndDeleteRemovesThem) {
    const auto aws = service(config());
    struct Case {
        std::string key, contentType;
    };
    for (const auto& c : std::vector<Case>{
             {"screenshot/c0/b0/e0/2026-12/1765800000_abcd1234.png", "image/png"},
             {"screenshot/c0/b0/e0/2026-12/photo.jpg", "image/jpeg"},
             {"screenshot/c0/b0/e0/2026-12/photo.jpeg", "image/jpeg"},
             {"screenshot/c0/b0/e0/2026-12/PHOTO.JPG", "image/png"},
         }) {
        const auto file = home_.path() / "upload.bin";
        const std::string content = "bytes of " + c.key + std::string(3000, '\x01');
        test::writeFile(file, content);

        auto url = aws->UploadFile({}, file.string(), c.key);
        ASSERT_TRUE(url) << url.error().message();
        EXPECT_EQ(*url, peer_->endpoint() + "/quorvane/" + c.key);

        auto stored = getObject(bucketEndpoint(), c.key);
        ASSERT_TRUE(stored) << stored.error().message();
        EXPECT_EQ(stored->status, 200) << c.key;
        EXPECT_EQ(stored->body, content) << c.key;
        EXPECT_EQ(stored->headerValues("Content-Type"), std::vector<std::string>{c.contentType}) << c.key;

        ASSERT_TRUE(aws->DeleteFile({}, c.key)) << c.key;
        auto gone = getObject(bucketEndpoint(), c.key);
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->status, 404) << c.key;
    }
}

// s3rver checks key ids but not V4 signatures; those are checked with botocore below.
TEST_F(AWSServiceOnS3rver, BucketCheckPassesForTheBucketAndFailsForAnUnknownBucketOrKeyId) {
    EXPECT_TRUE(service(config())->VerifyBucketAccess({}, 10s));

    struct Case {
        const char* name;
        SpacesConfig config;
        std::string error;
    };
    auto otherBucket = config();
    otherBucket.bucket = "no-such-bucket";
    for (const auto& c : std::vector<Case>{
             {"unknown bucket", otherBucket,
              "bucket verification failed: operation error S3: HeadBucket, https response error StatusCode: 404"},
             {"unknown key id", config("AKIAUNKNOWNKEY000000"),
              "bucket verification failed: operation error S3: HeadBucket, https response error StatusCode: 403"},
         }) {
        const auto checked = service(c.config)->VerifyBucketAccess({}, 10s);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().message().rfind(c.error, 0), 0u) << c.name << ": " << checked.error().message();
    }
}

TEST_F(AWSServiceOnS3rver, UploadWithAnUnknownKeyIdIsRefusedAndStoresNothing) {
    const auto file = home_.path() / "shot.png";
    test::writeFile(file, "png bytes");
    const std::string key = "screenshot/c/b/e/2026-12/refused.png";
    auto url = service(config("AKIAUNKNOWNKEY000000"))->UploadFile({}, file.string(), key);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message(),
              "operation error S3: PutObject, https response error StatusCode: 403, api error InvalidAccessKeyId: "
              "The AWS Access Key Id you provided does not exist in our records.");
    auto stored = getObject(bucketEndpoint(), key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 404);
}

// A peer that accepts connections and never answers.
class SilentListener {
public:
    SilentListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 8);
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(socket_); }
    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

TEST(AWSService, BucketCheckOfAPeerThatNeverAnswersEndsAtTheTimeLimit) {
    SilentListener silent;
    const auto aws = service({.endpoint = "http://127.0.0.1:" + std::to_string(silent.port()),
                              .pathStyle = true,
                              .accessKeyId = "AKIAEXAMPLEKEY000000",
                              .secretAccessKey = "secret"});
    const auto checked = aws->VerifyBucketAccess({}, 200ms);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().message().find("Operation timed out after"), std::string::npos)
        << checked.error().message();
}

TEST(AWSService, ConfigurationComesFromTheEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> keyId, secret, endpoint, pathStyle;
        std::string errorOrObjectURL;
    };
    for (const auto& c : std::vector<Case>{
             {"no key id", std::nullopt, "secret", std::nullopt, std::nullopt,
              "failed to load AWS config: SPACES_ACCESS_KEY_ID is not set"},
             {"no secret", "AKIAEXAMPLEKEY000000", "", std::nullopt, std::nullopt,
              "failed to load AWS config: SPACES_SECRET_ACCESS_KEY is not set"},
             {"endpoint without scheme", "AKIAEXAMPLEKEY000000", "secret", "spaces.example", std::nullopt,
              "failed to load AWS config: invalid object-store endpoint \"spaces.example\""},
             {"default endpoint", "AKIAEXAMPLEKEY000000", "secret", std::nullopt, std::nullopt,
              "https://nyc3.digitaloceanspaces.com/quorvane/screenshot/k.png"},
             {"local endpoint", "AKIAEXAMPLEKEY000000", "secret", "http://127.0.0.1:9000/", "1",
              "http://127.0.0.1:9000/quorvane/screenshot/k.png"},
         }) {
        test::ScopedEnv keyId("SPACES_ACCESS_KEY_ID", c.keyId);
        test::ScopedEnv secret("SPACES_SECRET_ACCESS_KEY", c.secret);
        test::ScopedEnv endpoint("QV_SPACES_ENDPOINT", c.endpoint);
        test::ScopedEnv pathStyle("QV_SPACES_PATH_STYLE", c.pathStyle);
        auto aws = AWSService::NewAWSService();
        EXPECT_EQ(aws ? (*aws)->objectURL("screenshot/k.png") : aws.error().message(), c.errorOrObjectURL) << c.name;
    }
}

// Requests recorded by a fake peer, checked with botocore's own SigV4 implementation.
class AWSServiceSignatures : public ::testing::Test {
protected:
    SpacesConfig config(bool pathStyle) const {
        return {.endpoint = pathStyle ? fake_.origin() : "http://s3.localhost:" + std::to_string(fake_.port()),
                .pathStyle = pathStyle,
                .accessKeyId = "AKIAEXAMPLEKEY000000",
                .secretAccessKey = kSecret};
    }

    // Runs the botocore check over every recorded request with the given secret; returns its exit status.
    test::ProcessResult verify(const std::string& secret) {
        nlohmann::json recorded = {
            {"access_key", "AKIAEXAMPLEKEY000000"}, {"secret_key", secret}, {"region", "nyc3"}, {"requests", {}}};
        for (const auto& request : fake_.requests()) {
            recorded["requests"].push_back(
                {{"method", request.method},
                 {"target", request.path + (request.query.empty() ? "" : "?" + request.query)},
                 {"headers", request.headers},
                 {"body_base64", base64::encode(request.body)}});
        }
        const auto file = home_.path() / "recorded.json";
        test::writeFile(file, recorded.dump());
        return test::runProcess({"/usr/bin/python3", QV_SIGV4_VERIFIER, file.string()}, {}, home_.path());
    }

    static constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY+abc";
    test::FakeService fake_;
    test::TempHome home_;
};

TEST_F(AWSServiceSignatures, EveryRequestIsSignedWithThePayloadHashAclAndContentType) {
    fake_.otherwise([](const test::RecordedRequest&) { return test::Answer{.status = 200, .body = ""}; });
    const auto file = home_.path() / "shot.png";
    test::writeFile(file, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, 'x'));
    const std::string key = "screenshot/c/b/e/2026-12/1765800000_abcd1234.png";
    for (const bool pathStyle : {false, true}) {
        const auto aws = service(config(pathStyle));
        ASSERT_TRUE(aws->UploadFile({}, file.string(), key));
        ASSERT_TRUE(aws->DeleteFile({}, key));
        ASSERT_TRUE(aws->VerifyBucketAccess({}, 10s));
    }

    const auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), 6u);
    const std::string virtualHost = "quorvane.s3.localhost:" + std::to_string(fake_.port());
    const std::string plainHost = "127.0.0.1:" + std::to_string(fake_.port());
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"PUT", "/" + key, virtualHost},
        {"DELETE", "/" + key, virtualHost},
        {"HEAD", "/", virtualHost},
        {"PUT", "/quorvane/" + key, plainHost},
        {"DELETE", "/quorvane/" + key, plainHost},
        {"HEAD", "/quorvane/", plainHost},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].method, std::get<0>(expected[i])) << i;
        EXPECT_EQ(requests[i].path, std::get<1>(expected[i])) << i;
        EXPECT_EQ(requests[i].header("Host"), std::get<2>(expected[i])) << i;
    }
    EXPECT_EQ(requests[0].header("x-amz-acl"), "public-read");
    EXPECT_EQ(requests[0].header("Content-Type"), "image/png");
    EXPECT_EQ(requests[0].body, test::readFile(file));

    const auto right = verify(kSecret);
    EXPECT_EQ(right.exitStatus, 0) << right.standardOutput << right.standardError;
    // The check itself must catch a signature made with another secret.
    const auto wrong = verify("another-secret");
    EXPECT_EQ(wrong.exitStatus, 1) << wrong.standardOutput << wrong.standardError;
    EXPECT_NE(wrong.standardOutput.find("PUT /" + key + ": signature mismatch"), std::string::npos)
        << wrong.standardOutput;
}

TEST_F(AWSServiceSignatures, AMissingFileFailsWithTheOpenErrorBeforeAnyRequest) {
    const auto missing = home_.path() / "gone.png";
    auto url = service(config(false))->UploadFile({}, missing.string(), "screenshot/k.png");
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message(), "open " + missing.string() + ": No such file or directory");
    EXPECT_TRUE(fake_.requests().empty());
}

TEST(AWSService, KeyPathsEncodeEachSegmentAndNeverClimb) {
    for (const auto& [key, path] : std::vector<std::pair<std::string, std::string>>{
             {"screenshot/c0/b0/e0/2026-12/1765800000_abcd1234.png",
              "screenshot/c0/b0/e0/2026-12/1765800000_abcd1234.png"},
             {"screenshot/Northwind Lyon/caf\xC3\xA9/e?#", "screenshot/Northwind%20Lyon/caf%C3%A9/e%3F%23"},
             // Dot segments would be removed by URL normalisation and name another object.
             {"screenshot/../../other/./x.png", "screenshot/%2E%2E/%2E%2E/other/%2E/x.png"},
             {"screenshot/.../.hidden/a..b", "screenshot/.../.hidden/a..b"},
             {"screenshot//e/", "screenshot//e/"},
         }) {
        EXPECT_EQ(encodeKeyPath(key), path) << key;
    }
}

}  // namespace
}  // namespace qv::sync
