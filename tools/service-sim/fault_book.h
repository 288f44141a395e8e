// Faults that tests inject into the simulator's answers: rules matched by server, method and path, each a delay, a
// hang, a status with a body of its own, a connection closed in the middle of the body or a redirect, or, after the
// endpoint has done its work, an answer held back or trickled; applied to a number of requests or until the rules
// are cleared.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/error.h"

namespace qv::sim {

// HoldAnswer and TrickleAnswer let the request through to its endpoint (which records it, changes the world) and
// then keep the answer back: nothing at all until the rules are cleared, or the body one byte every `delay`.
enum class FaultKind { Delay, Hang, Status, Close, Redirect, HoldAnswer, TrickleAnswer };

struct FaultRule {
    std::string server;       // "api", "auth" or "geo"; empty: every server
    std::string method;       // empty: every method
    std::string pathPattern;  // a regular expression that must match the whole path
    std::regex path;
    FaultKind kind = FaultKind::Status;
    std::chrono::milliseconds delay{0};
    int status = 0;
    std::string body;  // the bytes sent, already in the rule's character set
    std::string contentType;
    std::string location;
    std::optional<int> remaining;  // requests still to fault; empty: until cleared
    int hits = 0;

    nlohmann::json toJson() const;
};

// One rule from its JSON form, e.g. {"method": "POST", "path": "/at-dev/api/v5/screenshots", "fault": "status",
// "status": 500, "body": "<html>…</html>", "content_type": "text/html", "times": 2}; the error names what is wrong.
Result<FaultRule> parseFaultRule(const nlohmann::json& rule);

class FaultBook {
public:
    void add(std::vector<FaultRule> rules);
    nlohmann::json toJson() const;
    // Removes every rule and releases every request held by a delay or a hang.
    void clear();
    // Releases every held request for good; later waits return at once.
    void close();

    // The first rule that matches the request, counted (and dropped once used up), or nothing.
    std::optional<FaultRule> take(const std::string& server, const std::string& method, const std::string& path);

    // Holds the calling request for `duration` (for ever when empty) unless the rules are cleared or the book closed
    // first; true when the whole duration passed.
    bool hold(std::optional<std::chrono::milliseconds> duration);

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::vector<FaultRule> rules_;
    std::uint64_t clearings_ = 0;
    bool closed_ = false;
};

}  // namespace qv::sim
