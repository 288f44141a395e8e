#include "shell/windows/notification_icon.h"

#include <algorithm>
#include <cctype>

#include "platform/windows/wide_text.h"

namespace qv::shell {
namespace {

constexpr UINT kIconId = 1;

// Copies as much of `text` as fits, always terminated.
template <std::size_t N>
void copyText(wchar_t (&field)[N], const std::string& text) {
    const std::wstring wide = platform::windows_impl::toWide(text);
    const std::size_t length = std::min(wide.size(), N - 1);
    std::copy_n(wide.begin(), length, field);
    field[length] = L'\0';
}

HICON loadIcon(const std::string& iconName) {
    const std::wstring resource = iconResourceName(iconName);
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), resource.c_str(), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

}  // namespace

std::wstring iconResourceName(const std::string& iconName) {
    std::wstring name;
    for (const char c : iconName) {
        name += c == '-' ? L'_' : static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

NotificationIcon::NotificationIcon(HWND owner, UINT callbackMessage, ShellCall shellCall)
    : owner_(owner), callbackMessage_(callbackMessage), shellCall_(std::move(shellCall)) {}

NotificationIcon::~NotificationIcon() { remove(); }

bool NotificationIcon::systemShellCall(DWORD message, NOTIFYICONDATAW& data) {
    return Shell_NotifyIconW(message, &data) != FALSE;
}

NOTIFYICONDATAW NotificationIcon::describe(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner_;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = callbackMessage_;
    if (view_) {
        data.hIcon = loadIcon(view_->iconName);
        copyText(data.szTip, view_->text);
    }
    return data;
}

bool NotificationIcon::add() {
    NOTIFYICONDATAW data = describe(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    if (!shellCall_(NIM_ADD, data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    shellCall_(NIM_SETVERSION, data);
    present_ = true;
    if (waitingBalloon_) {
        const auto [title, text] = *std::exchange(waitingBalloon_, std::nullopt);
        notify(title, text);
    }
    return true;
}

void NotificationIcon::display(const IndicatorView& view) {
    if (present_ && view_ == view) return;
    view_ = view;
    if (!present_) {
        present_ = add();
        return;
    }
    NOTIFYICONDATAW data = describe(NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    // An icon the shell no longer knows (Explorer gone without a word) is added again.
    if (!shellCall_(NIM_MODIFY, data)) present_ = add();
}

bool NotificationIcon::notify(const std::string& title, const std::string& text) {
    if (!present_) {
        waitingBalloon_.emplace(title, text);
        return true;
    }
    NOTIFYICONDATAW data = describe(NIF_INFO);
    copyText(data.szInfoTitle, title);
    copyText(data.szInfo, text);
    data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    data.hBalloonIcon = data.hIcon;
    return shellCall_(NIM_MODIFY, data);
}

void NotificationIcon::areaRecreated() {
    if (view_) present_ = add();
}

void NotificationIcon::remove() {
    if (!present_) return;
    NOTIFYICONDATAW data = describe(0);
    shellCall_(NIM_DELETE, data);
    present_ = false;
}

}  // namespace qv::shell
