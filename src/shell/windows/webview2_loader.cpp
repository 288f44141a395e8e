#include "shell/windows/webview2_loader.h"

#include "core/path_text.h"
#include "platform/program_file.h"
#include "platform/windows/wide_text.h"

namespace qv::shell {

Result<WebView2Loader> loadWebView2() {
    const std::filesystem::path dll = platform::programFile("").parent_path() / L"WebView2Loader.dll";
    // Kept loaded for the process's life: the environment and its views call into it.
    const HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        return Error("cannot load " + pathText(dll) + " (" + platform::windows_impl::lastErrorText() +
                     "): the program's folder must hold the WebView2 loader DLL it was built with");
    }
    WebView2Loader loader;
    loader.createEnvironment = reinterpret_cast<decltype(loader.createEnvironment)>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    loader.availableRuntimeVersion = reinterpret_cast<decltype(loader.availableRuntimeVersion)>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    if (loader.createEnvironment == nullptr || loader.availableRuntimeVersion == nullptr) {
        return Error(pathText(dll) + " is not a WebView2 loader: its functions are missing");
    }
    return loader;
}

Result<std::string> installedRuntimeVersion(const WebView2Loader& loader) {
    LPWSTR version = nullptr;
    const HRESULT result = loader.availableRuntimeVersion(nullptr, &version);
    if (FAILED(result) || version == nullptr) {
        if (version != nullptr) CoTaskMemFree(version);
        return Error("no WebView2 Runtime is installed (HRESULT " + std::to_string(static_cast<unsigned long>(result)) +
                     ")");
    }
    std::string text = platform::windows_impl::toUtf8(version);
    CoTaskMemFree(version);
    return text;
}

}  // namespace qv::shell
