// What a web view of ours lets its page do, decided on addresses alone so that every web view backend decides alike:
// which page is ours, what its requests for our origin are answered with, which permissions it gets, where its
// navigations go, and which addresses may be handed to the system's handlers.
#pragma once

#include <string>
#include <string_view>

#include "shell/page_assets.h"

namespace qv::shell {

// True for an address on `origin` ("app://localhost", "https://host"): the origin followed by "/" and a path.
bool isOnOrigin(std::string_view uri, std::string_view origin);

// The answer to a request for `uri` on `origin`: the embedded file with its content type, or 404.
struct AssetAnswer {
    int status = 404;
    std::string_view reason = "Not Found";
    std::string_view contentType;  // empty for 404
    std::string_view body;         // the embedded bytes, alive for the program's life
};
AssetAnswer answerAssetRequest(EmbeddedFiles files, std::string_view uri, std::string_view origin);

// The camera and the location are granted to our page alone; nothing else is granted to any page.
enum class PermissionKind { Camera, Geolocation, Other };
bool permitted(PermissionKind kind, std::string_view requestingUri, std::string_view origin);

// Our own page stays in the window; any other address opens in the user's browser instead, never inside the window.
enum class Navigation { Stay, OpenExternally };
Navigation decideNavigation(std::string_view uri, std::string_view origin);

// Only web and mail addresses and the settings pages the page links to go to the system's handlers.
bool mayOpenExternally(std::string_view uri);

}  // namespace qv::shell
