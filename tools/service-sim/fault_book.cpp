#include "fault_book.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace qv::sim {
namespace {

constexpr std::array<std::pair<const char*, FaultKind>, 7> kKinds{{{"delay", FaultKind::Delay},
                                                                   {"hang", FaultKind::Hang},
                                                                   {"status", FaultKind::Status},
                                                                   {"close", FaultKind::Close},
                                                                   {"redirect", FaultKind::Redirect},
                                                                   {"hold_answer", FaultKind::HoldAnswer},
                                                                   {"trickle_answer", FaultKind::TrickleAnswer}}};

const char* kindName(FaultKind kind) {
    for (const auto& [name, value] : kKinds) {
        if (value == kind) return name;
    }
    return "?";
}

std::optional<FaultKind> kindNamed(const std::string& name) {
    for (const auto& [text, value] : kKinds) {
        if (name == text) return value;
    }
    return std::nullopt;
}

std::string text(const nlohmann::json& rule, const char* key) {
    const auto found = rule.find(key);
    return found != rule.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A whole number member within [minimum, maximum]; `fallback` when absent.
Result<int> number(const nlohmann::json& rule, const char* key, int minimum, int maximum, int fallback) {
    const auto found = rule.find(key);
    if (found == rule.end()) return fallback;
    if (!found->is_number_integer() || found->get<long long>() < minimum || found->get<long long>() > maximum) {
        return Error(fmt::format("{} must be a whole number from {} to {}", key, minimum, maximum));
    }
    return found->get<int>();
}

// UTF-8 text as ISO-8859-1 bytes; characters beyond U+00FF cannot be written in it.
Result<std::string> latin1(const std::string& utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            return Error("body holds a character that ISO-8859-1 cannot write");
        }
    }
    return bytes;
}

Status readBody(const nlohmann::json& rule, FaultRule& parsed) {
    parsed.body = text(rule, "body");
    parsed.contentType = text(rule, "content_type");
    const std::string charset = text(rule, "charset");
    if (charset.empty() || charset == "UTF-8") {
        if (parsed.contentType.empty()) parsed.contentType = "application/json";
    } else if (charset == "ISO-8859-1") {
        auto bytes = latin1(parsed.body);
        if (!bytes) return bytes.error();
        parsed.body = std::move(*bytes);
        parsed.contentType = (parsed.contentType.empty() ? "text/plain" : parsed.contentType) + "; charset=ISO-8859-1";
    } else {
        return Error("charset must be UTF-8 or ISO-8859-1");
    }
    return {};
}

}  // namespace

nlohmann::json FaultRule::toJson() const {
    nlohmann::json json = {{"fault", kindName(kind)}, {"path", pathPattern}, {"hits", hits}};
    if (!server.empty()) json["server"] = server;
    if (!method.empty()) json["method"] = method;
    if (remaining) json["times"] = *remaining;
    if (kind == FaultKind::Delay || kind == FaultKind::TrickleAnswer)
        json["seconds"] = std::chrono::duration<double>(delay).count();
    if (status != 0) json["status"] = status;
    if (!location.empty()) json["location"] = location;
    return json;
}

Result<FaultRule> parseFaultRule(const nlohmann::json& rule) {
    if (!rule.is_object()) return Error("a fault rule must be a JSON object");
    FaultRule parsed;
    const auto kind = kindNamed(text(rule, "fault"));
    if (!kind) return Error("fault must be delay, hang, status, close, redirect, hold_answer or trickle_answer");
    parsed.kind = *kind;
    parsed.server = text(rule, "server");
    if (!parsed.server.empty() && parsed.server != "api" && parsed.server != "auth" && parsed.server != "geo") {
        return Error("server must be api, auth or geo");
    }
    parsed.method = text(rule, "method");
    parsed.pathPattern = rule.contains("path") ? text(rule, "path") : ".*";
    try {
        parsed.path = std::regex(parsed.pathPattern);
    } catch (const std::regex_error& e) {
        return Error(fmt::format("path is not a regular expression: {}", e.what()));
    }
    if (parsed.pathPattern.empty()) return Error("path must not be empty");
    if (rule.contains("times")) {
        const auto times = number(rule, "times", 1, 1'000'000, 1);
        if (!times) return times.error();
        parsed.remaining = *times;
    }
    switch (parsed.kind) {
        case FaultKind::Delay:
        case FaultKind::TrickleAnswer: {
            const auto seconds = rule.find("seconds");
            if (seconds == rule.end() || !seconds->is_number() || seconds->get<double>() < 0 ||
                seconds->get<double>() > 3600) {
                return Error("seconds must be a number from 0 to 3600");
            }
            parsed.delay = std::chrono::milliseconds(static_cast<long long>(seconds->get<double>() * 1000));
            break;
        }
        case FaultKind::Hang:
        case FaultKind::HoldAnswer:
            break;
        case FaultKind::Status:
        case FaultKind::Close: {
            const auto status = number(rule, "status", 100, 599, parsed.kind == FaultKind::Close ? 200 : 0);
            if (!status) return status.error();
            if (*status == 0) return Error("status is required");
            parsed.status = *status;
            if (auto body = readBody(rule, parsed); !body) return body.error();
            break;
        }
        case FaultKind::Redirect: {
            const auto status = number(rule, "status", 300, 399, 307);
            if (!status) return status.error();
            parsed.status = *status;
            parsed.location = text(rule, "location");
            if (parsed.location.empty()) return Error("location is required");
            break;
        }
    }
    return parsed;
}

void FaultBook::add(std::vector<FaultRule> rules) {
    std::scoped_lock lock(mutex_);
    for (auto& rule : rules) rules_.push_back(std::move(rule));
}

nlohmann::json FaultBook::toJson() const {
    std::scoped_lock lock(mutex_);
    auto rules = nlohmann::json::array();
    for (const auto& rule : rules_) rules.push_back(rule.toJson());
    return rules;
}

void FaultBook::clear() {
    {
        std::scoped_lock lock(mutex_);
        rules_.clear();
        ++clearings_;
    }
    released_.notify_all();
}

void FaultBook::close() {
    {
        std::scoped_lock lock(mutex_);
        closed_ = true;
    }
    released_.notify_all();
}

std::optional<FaultRule> FaultBook::take(const std::string& server, const std::string& method,
                                         const std::string& path) {
    std::scoped_lock lock(mutex_);
    const auto found = std::find_if(rules_.begin(), rules_.end(), [&](const FaultRule& rule) {
        return (rule.server.empty() || rule.server == server) && (rule.method.empty() || rule.method == method) &&
               std::regex_match(path, rule.path);
    });
    if (found == rules_.end()) return std::nullopt;
    ++found->hits;
    FaultRule taken = *found;
    if (found->remaining && --*found->remaining == 0) rules_.erase(found);
    return taken;
}

bool FaultBook::hold(std::optional<std::chrono::milliseconds> duration) {
    std::unique_lock lock(mutex_);
    const std::uint64_t clearings = clearings_;
    const auto released = [&] { return closed_ || clearings_ != clearings; };
    if (!duration) {
        released_.wait(lock, released);
        return false;
    }
    return !released_.wait_for(lock, *duration, released);
}

}  // namespace qv::sim
