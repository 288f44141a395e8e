// Following redirects the way standard HTTP clients do: which answers redirect and where to, and the request that
// goes there (method, body and the headers that may travel to the new host).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "gateway/http_client.h"

namespace qv::http {

// More redirects than this in one exchange end it.
inline constexpr int kMaxRedirects = 10;

// The Location of an answer that redirects (301, 302, 303, 307 or 308 with a Location header), else none.
std::optional<std::string> redirectLocation(const Response& response);

// The request that follows `request` to `location` after an answer with `status`:
// - 301, 302, 303 drop the body and turn any method but HEAD into GET; 307 and 308 keep method and body;
// - to another host (name and port), credentials stay behind: Authorization, cookies, the service's key header and
//   the SigV4 signing;
// - a step from https down to http is refused, as is a location that is not an http or https URL.
Result<Request> redirectedRequest(const Request& request, long status, std::string_view location);

}  // namespace qv::http
