// The proxy the user's own settings give for a URL, the way the desktop's other programs (its browser, the web view)
// choose it: the desktop's proxy settings through libproxy on Linux, the user's Internet settings (static list,
// bypass list, PAC script, automatic detection) through WinHTTP on Windows.
#pragma once

#include <string>

#include "core/error.h"

namespace qv::platform {

// The parts of a request URL that the choice depends on.
struct ProxyTarget {
    std::string url;     // the whole URL, as a PAC script sees it
    std::string scheme;  // "http" or "https"
    std::string host;    // without brackets or port, lower case
    int port = 0;        // the port the URL says or its scheme's own
};

// The proxy to use, as a URL libcurl takes ("http://host:port", "socks5://host:port"); "" for a direct connection.
// May take long (a PAC script downloaded and run, automatic detection): callers bound their wait.
Result<std::string> systemProxyFor(const ProxyTarget& target);

}  // namespace qv::platform
