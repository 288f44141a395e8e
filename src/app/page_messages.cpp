#include "app/page_messages.h"

#include <fmt/core.h>

#include <exception>

#include "core/bounded_json.h"

namespace qv::bridge {

Result<Json> parseMessage(std::string_view text) {
    if (text.size() > kMaxMessageBytes) {
        return Error(
            fmt::format("message of {} bytes is larger than the limit of {} bytes", text.size(), kMaxMessageBytes));
    }
    auto message = json::parseBounded<Json>(text);
    if (!message) return wrap("message is not JSON", message.error());
    if (!message->is_object()) return Error(fmt::format("message is a JSON {}, not an object", message->type_name()));
    return message;
}

Result<CallMessage> readCall(const Json& message) {
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return Error("message names no method");
    const auto arguments = message.find("args");
    return CallMessage{method->get<std::string>(),
                       arguments == message.end() || arguments->is_null() ? Json::array() : *arguments};
}

std::string encodeForPage(const Json& value) { return json::encodeRepaired(value); }

std::string encodeAnswer(const CallOutcome& outcome) {
    if (outcome.kind != CallOutcome::Kind::Resolved) return encodeForPage({{"error", outcome.error}});
    try {
        return encodeForPage({{"result", outcome.result}});
    } catch (const std::exception& failure) {
        // Out of memory while writing a huge result, for instance: the call fails, not the program.
        return encodeForPage({{"error", fmt::format("failed to encode the result: {}", failure.what())}});
    }
}

}  // namespace qv::bridge
