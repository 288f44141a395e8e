// The monitoring indicator in Windows' notification area: one icon whose picture and tooltip follow the capture
// state, balloons for notifications, and the icon added again when Explorer restarts. The system calls go through
// a replaceable function, so that tests can record them.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/indicator_view.h"

namespace qv::shell {

class NotificationIcon {
public:
    // Shell_NotifyIconW's form: true when the shell took the request.
    using ShellCall = std::function<bool(DWORD message, NOTIFYICONDATAW& data)>;

    // Mouse and keyboard actions on the icon come to `owner` as `callbackMessage` (NOTIFYICON_VERSION_4's form).
    NotificationIcon(HWND owner, UINT callbackMessage, ShellCall shellCall = systemShellCall);
    ~NotificationIcon();
    NotificationIcon(const NotificationIcon&) = delete;
    NotificationIcon& operator=(const NotificationIcon&) = delete;

    // On the owner's thread. Adds the icon the first time, and changes it when the view changes.
    void display(const IndicatorView& view);
    // A balloon from the icon; one that comes before the icon is shown once the icon is there.
    bool notify(const std::string& title, const std::string& text);
    // Explorer's notification area is new (the "TaskbarCreated" message): the icon is added to it again.
    void areaRecreated();
    // Takes the icon away; the next `display` adds it again.
    void remove();
    // True while the notification area shows the icon.
    bool present() const { return present_; }

    static bool systemShellCall(DWORD message, NOTIFYICONDATAW& data);

private:
    NOTIFYICONDATAW describe(UINT flags) const;
    bool add();

    HWND owner_;
    UINT callbackMessage_;
    ShellCall shellCall_;
    std::optional<IndicatorView> view_;
    std::optional<std::pair<std::string, std::string>> waitingBalloon_;
    bool present_ = false;
};

// The icon resource of the program that shows an indicator icon ("qv-desktop-idle" → "QV_DESKTOP_IDLE").
std::wstring iconResourceName(const std::string& iconName);

}  // namespace qv::shell
