#include "platform/proxy_lists.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace qv::platform {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCase(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = lower(c);
    return lowered;
}

std::vector<std::string_view> entries(std::string_view list, std::string_view separators) {
    std::vector<std::string_view> found;
    std::size_t start = 0;
    while (start < list.size()) {
        const auto end = std::min(list.find_first_of(separators, start), list.size());
        if (end > start) found.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

// An entry as libcurl takes a proxy: one that names how to speak to it stays as it is.
std::string asProxyUrl(std::string_view entry, std::string_view scheme) {
    if (entry.find("://") != entry.npos) return std::string(entry);
    return std::string(scheme) + "://" + std::string(entry);
}

// `pattern` with "*" for any text, both in lower case.
bool matchesPattern(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t starAt = pattern.npos, textAtStar = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            textAtStar = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starAt != pattern.npos) {
            p = starAt + 1;
            t = ++textAtStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool isDigits(std::string_view text) { return !text.empty() && text.find_first_not_of("0123456789") == text.npos; }

// One bypass entry (in lower case) against the host and port of a URL.
bool entryMatches(std::string_view entry, std::string_view host, int port) {
    if (entry == "<local>") return host.find('.') == host.npos;
    if (const auto schemeEnd = entry.find("://"); schemeEnd != entry.npos) entry.remove_prefix(schemeEnd + 3);
    std::string_view pattern = entry;
    std::string_view portText;
    if (entry.starts_with('[')) {
        const auto close = entry.find(']');
        if (close == entry.npos) return false;
        pattern = entry.substr(1, close - 1);
        if (entry.substr(close + 1).starts_with(':')) portText = entry.substr(close + 2);
    } else if (const auto colon = entry.rfind(':'); colon != entry.npos && entry.find(':') == colon) {
        pattern = entry.substr(0, colon);
        portText = entry.substr(colon + 1);
    }
    if (!portText.empty()) {
        int entryPort = 0;
        if (!isDigits(portText)) return false;
        std::from_chars(portText.data(), portText.data() + portText.size(), entryPort);
        if (entryPort != port) return false;
    }
    return matchesPattern(pattern, host);
}

}  // namespace

std::string proxyForScheme(std::string_view list, std::string_view scheme) {
    std::string_view forAll, forScheme, socks;
    for (const auto entry : entries(list, "; \t\r\n")) {
        const auto equals = entry.find('=');
        if (equals == entry.npos) {
            if (forAll.empty()) forAll = entry;
            continue;
        }
        const auto key = lowerCase(entry.substr(0, equals));
        const auto value = entry.substr(equals + 1);
        if (value.empty()) continue;
        if (key == scheme && forScheme.empty()) forScheme = value;
        if (key == "socks" && socks.empty()) socks = value;
    }
    // The proxy itself is spoken to in plain HTTP whatever the scheme of the URL (https goes through CONNECT).
    if (!forScheme.empty()) return asProxyUrl(forScheme, "http");
    if (!forAll.empty()) return asProxyUrl(forAll, "http");
    if (!socks.empty()) return asProxyUrl(socks, "socks4");
    return "";
}

bool bypassesHost(std::string_view bypassList, std::string_view host, int port) {
    const auto lowerHost = lowerCase(host);
    for (const auto entry : entries(bypassList, ";, \t\r\n")) {
        if (entryMatches(lowerCase(entry), lowerHost, port)) return true;
    }
    return false;
}

}  // namespace qv::platform
