#include "shell/web_view_policy.h"

#include <algorithm>
#include <array>

namespace qv::shell {
namespace {

constexpr std::array<std::string_view, 4> kExternalSchemes{"https:", "http:", "mailto:", "ms-settings:"};

}  // namespace

bool isOnOrigin(std::string_view uri, std::string_view origin) {
    return uri.size() > origin.size() && uri.substr(0, origin.size()) == origin && uri[origin.size()] == '/';
}

AssetAnswer answerAssetRequest(EmbeddedFiles files, std::string_view uri, std::string_view origin) {
    if (!isOnOrigin(uri, origin)) return {};
    const EmbeddedFile* file = findFile(files, uri.substr(origin.size()));
    if (file == nullptr) return {};
    return {200, "OK", contentType(file->path), file->bytes};
}

bool permitted(PermissionKind kind, std::string_view requestingUri, std::string_view origin) {
    return kind != PermissionKind::Other && isOnOrigin(requestingUri, origin);
}

Navigation decideNavigation(std::string_view uri, std::string_view origin) {
    return isOnOrigin(uri, origin) ? Navigation::Stay : Navigation::OpenExternally;
}

bool mayOpenExternally(std::string_view uri) {
    return std::any_of(kExternalSchemes.begin(), kExternalSchemes.end(),
                       [&](std::string_view scheme) { return uri.substr(0, scheme.size()) == scheme; });
}

}  // namespace qv::shell
