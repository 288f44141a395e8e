// Serving the embedded files to the page: path lookup, content types, and the runtime script that the page gets
// before its own scripts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_files.h"

namespace qv::shell {

// The file for a request path ("/", "/index.html", "/assets/app.js?v=1"); the root is index.html. Nothing for
// paths outside the tree.
const EmbeddedFile* findFile(EmbeddedFiles files, std::string_view requestPath);

std::string_view contentType(std::string_view path);

bool isHtml(std::string_view path);

// Server origins handed to the page ("api", "auth", "reverseGeocode"): only those set on the core, so that the
// page keeps its own for the rest.
using PageOrigins = std::map<std::string, std::string>;

// What the shell shows: the page's files and what its runtime hands over besides the bound methods.
struct Page {
    EmbeddedFiles files;
    PageOrigins origins;
};

// WebKitGTK's script messages, WebView2's posted messages, or HTTP to the loopback bridge.
enum class Transport { WebView, WebView2, Loopback };

// The runtime script with its configuration: the transport, the bound method names, the origins and, for the
// loopback transport, the bridge token.
std::string runtimeScript(Transport transport, const std::vector<std::string>& methods, const PageOrigins& origins,
                          std::string_view token = {});

// The page with the script inserted at the start of its head, so it runs before any of the page's scripts.
std::string withScript(std::string_view html, std::string_view script);

}  // namespace qv::shell
