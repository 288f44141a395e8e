// Server bodies as the gateway reads them (whole value, object, leading value), and what it read converted to the
// JSON the page receives. A body that is not JSON reaches the page as text, as CustomRequest hands it on.
#include "app/method_table.h"
#include "app/page_messages.h"
#include "fuzz/fuzz_input.h"
#include "gateway/json_answer.h"

namespace {

using qv::bridge::Json;

void checkReachesThePage(const qv::Result<nlohmann::json>& parsed) {
    if (!parsed) {
        qv::fuzz::require(!parsed.error().message().empty(), "a parse failure says what failed");
        return;
    }
    const Json page = qv::bridge::detail::toJson(*parsed);
    const qv::bridge::CallOutcome outcome{.result = page};
    qv::fuzz::require(Json::parse(qv::bridge::encodeAnswer(outcome))["result"] == page,
                      "the page reads the answer as sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = qv::fuzz::asText(data, size);
    checkReachesThePage(qv::http::parseJson(body));
    checkReachesThePage(qv::http::parseObject(body));
    checkReachesThePage(qv::http::parseLeadingJson(body));
    const qv::bridge::CallOutcome textAnswer{.result = {{"status", 502}, {"text", body}}};
    qv::fuzz::require(Json::accept(qv::bridge::encodeAnswer(textAnswer)),
                      "a body that is not JSON reaches the page as valid JSON text");
    return 0;
}
