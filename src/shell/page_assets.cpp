#include "shell/page_assets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/bounded_json.h"

namespace qv::shell {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kContentTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".wasm", "application/wasm"},
    {".txt", "text/plain; charset=utf-8"},
}};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(
               suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
               [](char expected, char given) { return std::tolower(static_cast<unsigned char>(given)) == expected; });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

}  // namespace

const EmbeddedFile* findFile(EmbeddedFiles files, std::string_view requestPath) {
    const auto end = requestPath.find_first_of("?#");
    auto path = percentDecoded(requestPath.substr(0, end));
    if (!path) return nullptr;
    std::string_view relative = *path;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    if (relative.empty()) relative = "index.html";
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const EmbeddedFile& file) { return file.path == relative; });
    return found == files.end() ? nullptr : &*found;
}

std::string_view contentType(std::string_view path) {
    for (const auto& [extension, type] : kContentTypes) {
        if (endsWith(path, extension)) return type;
    }
    return "application/octet-stream";
}

bool isHtml(std::string_view path) { return endsWith(path, ".html"); }

std::string runtimeScript(Transport transport, const std::vector<std::string>& methods, const PageOrigins& origins,
                          std::string_view token) {
    const char* transportName = transport == Transport::WebView    ? "webkit"
                                : transport == Transport::WebView2 ? "webview2"
                                                                   : "http";
    nlohmann::json config = {{"transport", transportName}, {"methods", methods}, {"origins", nlohmann::json(origins)}};
    if (transport == Transport::Loopback) config["token"] = token;
    // "<" written as an escape keeps the text harmless inside an inline <script> element. The origins come from
    // settings, which may hold bytes that are not UTF-8.
    std::string configText;
    for (const char c : json::encodeRepaired(config))
        configText += c == '<' ? std::string("\\u003c") : std::string(1, c);
    std::string script = "window.__qvConfig = " + configText + ";\n";
    for (const auto& file : runtimeFiles()) script += file.bytes;
    return script;
}

std::string withScript(std::string_view html, std::string_view script) {
    const std::string element = "<script>" + std::string(script) + "</script>";
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t at = 0;
    for (const std::string_view tag : {"<head>", "<head ", "<html"}) {
        const auto open = lower.find(tag);
        if (open == std::string::npos) continue;
        const auto close = lower.find('>', open);
        if (close != std::string::npos) {
            at = close + 1;
            break;
        }
    }
    std::string page(html);
    page.insert(at, element);
    return page;
}

}  // namespace qv::shell
