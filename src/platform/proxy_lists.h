// The proxy and bypass lists of Windows' Internet settings, read as Windows' own clients read them. Kept apart from
// the WinHTTP calls so that they are checked on every system.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// The proxy a list names for URLs of `scheme` ("http" or "https"), as a URL libcurl takes; "" when it names none.
// A list is one proxy for every scheme ("proxy:8080"), several to try in turn ("a:8080;b:8080", the answer of a PAC
// script), or entries per scheme ("http=a:8080;https=b:8443;socks=c:1080"), where a SOCKS entry serves the schemes
// without one of their own. Entries are separated by ";" or blanks.
std::string proxyForScheme(std::string_view list, std::string_view scheme);

// Whether the bypass list sends this host straight to the peer: entries separated by ";", "," or blanks, each a host
// name, address or pattern with "*" for any text ("*.corp.example", "10.*"), optionally with a scheme before it and a
// port after it; "<local>" names every host without a dot. Letter case does not matter.
bool bypassesHost(std::string_view bypassList, std::string_view host, int port);

}  // namespace qv::platform
