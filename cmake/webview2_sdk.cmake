# The WebView2 SDK that scripts/setup-windows restores from NuGet, at the version its project pins: the headers, and
# the x64 loader DLL that the program loads at run time from its own folder (MSVC's static loader does not link with
# MinGW: its objects define the interface IDs the headers define again).
file(READ "${PROJECT_SOURCE_DIR}/packaging/windows/webview2-sdk.csproj" QV_WEBVIEW2_PROJECT)
string(REGEX MATCH "<WebView2Version>([^<]+)</WebView2Version>" _ "${QV_WEBVIEW2_PROJECT}")
set(QV_WEBVIEW2_VERSION "${CMAKE_MATCH_1}")
if(DEFINED ENV{NUGET_PACKAGES})
    set(QV_NUGET_PACKAGES "$ENV{NUGET_PACKAGES}")
else()
    set(QV_NUGET_PACKAGES "$ENV{HOME}/.nuget/packages")
endif()
set(QV_WEBVIEW2_SDK "${QV_NUGET_PACKAGES}/microsoft.web.webview2/${QV_WEBVIEW2_VERSION}/build/native"
    CACHE PATH "The native part of the WebView2 SDK package")
if(NOT EXISTS "${QV_WEBVIEW2_SDK}/include/WebView2.h")
    message(FATAL_ERROR "WebView2 SDK ${QV_WEBVIEW2_VERSION} missing in ${QV_WEBVIEW2_SDK}: run scripts/setup-windows")
endif()
set(QV_WEBVIEW2_LOADER "${QV_WEBVIEW2_SDK}/x64/WebView2Loader.dll")

# WebView2.h includes "EventToken.h"; MinGW ships it as eventtoken.h, which a case-sensitive file system keeps apart.
set(shim "${CMAKE_BINARY_DIR}/webview2-shim")
file(WRITE "${shim}/EventToken.h" "#include <eventtoken.h>\n")
add_library(qv_webview2_sdk INTERFACE)
target_include_directories(qv_webview2_sdk SYSTEM INTERFACE "${shim}" "${QV_WEBVIEW2_SDK}/include")
