// The WebView2 loader, WebView2Loader.dll beside the program, loaded at run time: MinGW cannot link the SDK's static
// loader, and a DLL that is missing must give a clear message rather than a system error before the program starts.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <WebView2.h>

#include <string>

#include "core/error.h"

namespace qv::shell {

struct WebView2Loader {
    decltype(&CreateCoreWebView2EnvironmentWithOptions) createEnvironment = nullptr;
    decltype(&GetAvailableCoreWebView2BrowserVersionString) availableRuntimeVersion = nullptr;
};

// The loader from the program's folder; an error names the DLL and the folder when it is missing or incomplete.
Result<WebView2Loader> loadWebView2();

// The version of the WebView2 Runtime installed on this PC; an error when there is none.
Result<std::string> installedRuntimeVersion(const WebView2Loader& loader);

// What a person sees when this PC has no WebView2 Runtime: what to install, and where an administrator gets it; the
// program's message boxes carry its name as their title.
inline constexpr const char* kMessageBoxTitle = "Quorvane";
inline constexpr const char* kRuntimeMissingText =
    "Quorvane needs the Microsoft Edge WebView2 Runtime, which is not installed on this PC.\n\n"
    "An administrator can install the Evergreen WebView2 Runtime from Microsoft's WebView2 download page: "
    "https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    "Then start Quorvane again.";

}  // namespace qv::shell
