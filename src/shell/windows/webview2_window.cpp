#include "shell/windows/webview2_window.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <WebView2.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "core/log.h"
#include "platform/windows/balloons.h"
#include "platform/windows/wide_text.h"
#include "shell/call_runner.h"
#include "shell/page_channel.h"
#include "shell/web_view_policy.h"
#include "shell/windows/com_handler.h"
#include "shell/windows/notification_icon.h"

namespace qv::shell {

using Microsoft::WRL::ComPtr;
using platform::windows_impl::toUtf8;
using platform::windows_impl::toWide;

namespace {

constexpr const wchar_t* kWindowClass = L"QuorvaneDesktopWindow";
constexpr UINT kRunTasks = WM_APP + 1;
constexpr UINT kIconMessage = WM_APP + 2;
constexpr UINT_PTR kShowCommand = 1;
constexpr UINT_PTR kQuitCommand = 2;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

// A text the web view hands over, released as COM asks.
std::string takeText(LPWSTR text) {
    if (text == nullptr) return {};
    std::string utf8 = toUtf8(text);
    CoTaskMemFree(text);
    return utf8;
}

std::string hresultText(HRESULT result) {
    return "HRESULT 0x" + fmt::format("{:08X}", static_cast<unsigned long>(result));
}

void openExternally(const std::string& uri) {
    if (!mayOpenExternally(uri)) {
        log::out("⚠️ Refused to open URL of another scheme than http, https, mailto or ms-settings: {}", uri);
        return;
    }
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", toWide(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) log::out("⚠️ Failed to open URL {}: ShellExecute error {}", uri, result);
}

PermissionKind permissionKind(COREWEBVIEW2_PERMISSION_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
            return PermissionKind::Camera;
        case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
            return PermissionKind::Geolocation;
        default:
            return PermissionKind::Other;
    }
}

// The window's size for a client area of `width` × `height` at 96 dpi, on a monitor of `dpi`.
SIZE windowSize(int width, int height, UINT dpi) {
    RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    AdjustWindowRectExForDpi(&rect, kWindowStyle, FALSE, 0, dpi);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

struct WebView2Window::State final : PagePort {
    WindowOptions options;
    Page page;
    std::wstring pageUri;
    EventHub* events = nullptr;
    Session* session = nullptr;
    std::uint64_t subscription = 0;
    std::shared_ptr<const bridge::MethodTable> methods;
    // Window thread only; null once the window is gone.
    HWND window = nullptr;
    // Where other threads post their tasks; null once the window is gone.
    std::atomic<HWND> taskTarget{nullptr};
    UINT taskbarCreated = 0;
    // Window thread only.
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
    std::unique_ptr<PageChannel> channel;
    std::unique_ptr<NotificationIcon> icon;
    bool hiddenToIcon = false;
    Status failure;
    // Tasks from other threads, run by the window's message loop.
    std::mutex tasksMutex;
    std::deque<std::function<void()>> tasks;

    void post(const std::string& json) override {
        if (view) view->PostWebMessageAsJson(toWide(json).c_str());
    }

    // Any thread. Tasks for a window that is gone are dropped with it.
    void onWindowThread(std::function<void()> task) {
        {
            std::lock_guard lock(tasksMutex);
            if (taskTarget.load() == nullptr) return;
            tasks.push_back(std::move(task));
        }
        PostMessageW(taskTarget.load(), kRunTasks, 0, 0);
    }

    void runTasks() {
        std::deque<std::function<void()>> due;
        {
            std::lock_guard lock(tasksMutex);
            due.swap(tasks);
        }
        for (auto& task : due) task();
    }

    void fail(const std::string& what, HRESULT result) {
        failure = Error("failed to create the web view: " + what + " (" + hresultText(result) + ")");
        log::out("❌ [SHELL] {}", failure.error().message());
        if (window != nullptr) DestroyWindow(window);
    }

    void createView(const std::filesystem::path& dataFolder, const WebView2Loader& loader) {
        const std::wstring userData = (dataFolder / L"webview2").wstring();
        const HRESULT started =
            loader.createEnvironment(nullptr, userData.c_str(), nullptr,
                                     handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                             &IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                         [this](HRESULT result, ICoreWebView2Environment* created) {
                                             if (FAILED(result) || created == nullptr) {
                                                 fail("no environment", result);
                                                 return S_OK;
                                             }
                                             environment = created;
                                             createController();
                                             return S_OK;
                                         })
                                         .Get());
        if (FAILED(started)) fail("the environment did not start", started);
    }

    void createController() {
        if (window == nullptr) return;
        environment->CreateCoreWebView2Controller(
            window, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                            &IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                        [this](HRESULT result, ICoreWebView2Controller* created) {
                            if (FAILED(result) || created == nullptr) {
                                fail("no controller", result);
                                return S_OK;
                            }
                            controller = created;
                            controller->get_CoreWebView2(&view);
                            setUpView();
                            return S_OK;
                        })
                        .Get());
    }

    void setUpView() {
        fitToWindow();
        ComPtr<ICoreWebView2Controller2> colored;
        // MinGW has no __uuidof for WebView2's interfaces: the interface ID is named.
        if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                                 reinterpret_cast<void**>(colored.GetAddressOf())))) {
            const auto& rgba = options.background;
            colored->put_DefaultBackgroundColor({rgba[3], rgba[0], rgba[1], rgba[2]});
        }
        ComPtr<ICoreWebView2Settings> settings;
        if (SUCCEEDED(view->get_Settings(&settings))) {
#ifdef NDEBUG
            settings->put_AreDevToolsEnabled(FALSE);
            settings->put_AreDefaultContextMenusEnabled(FALSE);
#endif
            settings->put_IsStatusBarEnabled(FALSE);
        }
        const std::string runtime = runtimeScript(Transport::WebView2, methodNames, page.origins);
        view->AddScriptToExecuteOnDocumentCreated(toWide(runtime).c_str(), nullptr);
        const std::wstring filter = toWide(std::string(kWindowsPageOrigin) + "/*");
        view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        EventRegistrationToken token{};
        view->add_WebResourceRequested(
            handler<ICoreWebView2WebResourceRequestedEventHandler, &IID_ICoreWebView2WebResourceRequestedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    answerRequest(args);
                    return S_OK;
                })
                .Get(),
            &token);
        view->add_WebMessageReceived(
            handler<ICoreWebView2WebMessageReceivedEventHandler, &IID_ICoreWebView2WebMessageReceivedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    LPWSTR source = nullptr;
                    LPWSTR text = nullptr;
                    args->get_Source(&source);
                    // Anything but a text is not a message of our runtime; it is refused like malformed text.
                    if (FAILED(args->TryGetWebMessageAsString(&text))) text = nullptr;
                    channel->receive(takeText(source), takeText(text));
                    return S_OK;
                })
                .Get(),
            &token);
        view->add_PermissionRequested(
            handler<ICoreWebView2PermissionRequestedEventHandler, &IID_ICoreWebView2PermissionRequestedEventHandler>(
                [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                    LPWSTR uri = nullptr;
                    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                    args->get_Uri(&uri);
                    args->get_PermissionKind(&kind);
                    const bool allowed = permitted(permissionKind(kind), takeText(uri), kWindowsPageOrigin);
                    args->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
                    return S_OK;
                })
                .Get(),
            &token);
        view->add_NavigationStarting(
            handler<ICoreWebView2NavigationStartingEventHandler, &IID_ICoreWebView2NavigationStartingEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    LPWSTR uri = nullptr;
                    args->get_Uri(&uri);
                    const std::string address = takeText(uri);
                    if (decideNavigation(address, kWindowsPageOrigin) == Navigation::OpenExternally) {
                        args->put_Cancel(TRUE);
                        openExternally(address);
                        return S_OK;
                    }
                    channel->documentStarted();
                    return S_OK;
                })
                .Get(),
            &token);
        view->add_NewWindowRequested(
            handler<ICoreWebView2NewWindowRequestedEventHandler, &IID_ICoreWebView2NewWindowRequestedEventHandler>(
                [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    LPWSTR uri = nullptr;
                    args->get_Uri(&uri);
                    args->put_Handled(TRUE);
                    openExternally(takeText(uri));
                    return S_OK;
                })
                .Get(),
            &token);
        view->Navigate(pageUri.c_str());
    }

    void answerRequest(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        LPWSTR uri = nullptr;
        if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return;
        const AssetAnswer answer = answerAssetRequest(page.files, takeText(uri), kWindowsPageOrigin);
        // The embedded bytes live as long as the program; the stream copies them.
        ComPtr<IStream> body;
        body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                      static_cast<UINT>(answer.body.size())));
        const std::wstring headers =
            answer.contentType.empty() ? std::wstring() : L"Content-Type: " + toWide(answer.contentType);
        ComPtr<ICoreWebView2WebResourceResponse> response;
        if (SUCCEEDED(environment->CreateWebResourceResponse(body.Get(), answer.status, toWide(answer.reason).c_str(),
                                                             headers.c_str(), &response))) {
            args->put_Response(response.Get());
        }
    }

    void fitToWindow() {
        if (!controller) return;
        RECT bounds{};
        GetClientRect(window, &bounds);
        controller->put_Bounds(bounds);
    }

    void runMethod(const char* name) {
        if (methods) runCall(methods, name, bridge::Json::array(), [](bridge::CallOutcome) {});
    }

    void showIconMenu() {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, kShowCommand, L"Show Quorvane");
        AppendMenuW(menu, MF_STRING, kQuitCommand, L"Quit");
        POINT at{};
        GetCursorPos(&at);
        // The menu closes when the user clicks elsewhere only if its owner is in the foreground.
        SetForegroundWindow(window);
        const UINT chosen =
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
        DestroyMenu(menu);
        // The menu goes the page's way: the same bound methods, on workers of their own.
        if (chosen == kShowCommand) runMethod("RestoreFromTray");
        if (chosen == kQuitCommand) runMethod("QuitApp");
    }

    void showWindow() {
        hiddenToIcon = false;
        ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(window);
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == taskbarCreated && taskbarCreated != 0) {
            icon->areaRecreated();
            // A window hidden to an icon that could not come back would be out of reach.
            if (hiddenToIcon && !icon->present()) showWindow();
            return 0;
        }
        switch (message) {
            case kRunTasks:
                runTasks();
                return 0;
            case kIconMessage:
                switch (LOWORD(lParam)) {
                    case WM_CONTEXTMENU:
                    case WM_RBUTTONUP:
                        showIconMenu();
                        return 0;
                    case NIN_SELECT:
                    case NIN_KEYSELECT:
                    case WM_LBUTTONUP:
                        runMethod("RestoreFromTray");
                        return 0;
                    default:
                        return 0;
                }
            case WM_SIZE:
                fitToWindow();
                return 0;
            case WM_GETMINMAXINFO: {
                const SIZE minimum = windowSize(options.width, options.height, GetDpiForWindow(window));
                reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {minimum.cx, minimum.cy};
                return 0;
            }
            case WM_DPICHANGED: {
                const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_CLOSE:
                if (!session->keepOpen()) DestroyWindow(window);
                return 0;
            case WM_DESTROY:
                platform::setBalloonShower({});
                icon->remove();
                if (controller) controller->Close();
                {
                    std::lock_guard lock(tasksMutex);
                    taskTarget = nullptr;
                    tasks.clear();
                }
                window = nullptr;
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    std::vector<std::string> methodNames;
};

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* state = static_cast<WebView2Window::State*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        state->window = window;
        state->taskTarget = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    auto* state = reinterpret_cast<WebView2Window::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr || state->window == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return state->handle(message, wParam, lParam);
}

bool registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"QV_DESKTOP");
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(
        instance, L"QV_DESKTOP", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW, in its wide form
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Centres `window` on the work area of its monitor at the size of `options` for that monitor's dpi.
void placeCentred(HWND window, const WindowOptions& options) {
    const SIZE size = windowSize(options.width, options.height, GetDpiForWindow(window));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    const int left = area.left + std::max(0L, (area.right - area.left - size.cx) / 2);
    const int top = area.top + std::max(0L, (area.bottom - area.top - size.cy) / 2);
    SetWindowPos(window, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

WebView2Window::WebView2Window(std::unique_ptr<State> state) : state_(std::move(state)) {}

WebView2Window::~WebView2Window() { state_->events->unsubscribe(state_->subscription); }

Result<std::unique_ptr<WebView2Window>> WebView2Window::open(const WebView2Loader& loader, const WindowOptions& options,
                                                             Page page, const std::vector<std::string>& methodNames,
                                                             EventHub& events, Session& session,
                                                             const std::filesystem::path& dataFolder) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerWindowClass(instance)) {
        return Error("failed to open the window: " + platform::windows_impl::lastErrorText());
    }
    auto state = std::make_unique<State>();
    State* self = state.get();
    self->options = options;
    self->page = std::move(page);
    self->pageUri = toWide(std::string(kWindowsPageOrigin) + "/index.html");
    self->methodNames = methodNames;
    self->events = &events;
    self->session = &session;
    self->taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    const HWND window = CreateWindowExW(0, kWindowClass, toWide(options.title).c_str(), kWindowStyle, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, self);
    if (window == nullptr) return Error("failed to open the window: " + platform::windows_impl::lastErrorText());
    placeCentred(window, options);
    self->channel = std::make_unique<PageChannel>(
        *self, kWindowsPageOrigin,
        PageChannel::Hooks{
            .onWindowThread = [self](std::function<void()> task) { self->onWindowThread(std::move(task)); },
            .openExternally = openExternally});
    self->icon = std::make_unique<NotificationIcon>(window, kIconMessage);
    platform::setBalloonShower([self](const std::string& title, const std::string& text) {
        self->onWindowThread([self, title, text] { self->icon->notify(title, text); });
        return true;
    });
    // The web view starts now and does its own start-up while the core is built.
    self->createView(dataFolder, loader);
    self->subscription = events.subscribe(
        [self](const Event& event) { self->onWindowThread([self, event] { self->channel->deliver(event); }); });
    return std::unique_ptr<WebView2Window>(new WebView2Window(std::move(state)));
}

void WebView2Window::serve(std::shared_ptr<const bridge::MethodTable> methods) {
    state_->methods = methods;
    state_->channel->serve(std::move(methods));
}

Status WebView2Window::run(bool showAtStart) {
    if (state_->window == nullptr) return state_->failure;
    // Started minimised, the window waits hidden for the indicator's first view to bring up the icon.
    if (showAtStart) {
        ShowWindow(state_->window, SW_SHOWNORMAL);
    } else {
        state_->hiddenToIcon = true;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return state_->failure;
}

void WebView2Window::end() {
    state_->onWindowThread([self = state_.get()] {
        if (self->window != nullptr) DestroyWindow(self->window);
    });
}

// With the icon in the notification area the window goes there; without one it is minimised to the task bar.
void WebView2Window::minimize() {
    state_->onWindowThread([self = state_.get()] {
        if (self->window == nullptr) return;
        if (self->icon->present()) {
            self->hiddenToIcon = true;
            ShowWindow(self->window, SW_HIDE);
        } else {
            ShowWindow(self->window, SW_MINIMIZE);
        }
    });
}

void WebView2Window::show() {
    state_->onWindowThread([self = state_.get()] {
        if (self->window != nullptr) self->showWindow();
    });
}

void WebView2Window::showIndicator(const IndicatorView& view) {
    state_->onWindowThread([self = state_.get(), view] {
        if (self->window == nullptr) return;
        self->icon->display(view);
        // A window hidden to an icon that the notification area did not take would be out of reach: it comes up
        // iconified on the task bar instead.
        if (self->hiddenToIcon && !self->icon->present()) {
            self->hiddenToIcon = false;
            ShowWindow(self->window, SW_SHOWMINNOACTIVE);
        }
    });
}

}  // namespace qv::shell
