// The notification-area icon: what it asks of the shell as the capture state changes, with the shell's calls
// recorded, and once through Shell_NotifyIconW itself on a real window.
#include "shell/windows/notification_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/monitoring_indicator.h"

namespace qv::shell {
namespace {

constexpr UINT kMessage = WM_APP + 2;

struct Call {
    DWORD message;
    UINT flags;
    std::wstring tip;
    std::wstring infoTitle;
    std::wstring info;
};

class RecordedShell {
public:
    NotificationIcon::ShellCall call() {
        return [this](DWORD message, NOTIFYICONDATAW& data) {
            calls.push_back({message, data.uFlags, data.szTip, data.szInfoTitle, data.szInfo});
            return accepts;
        };
    }
    std::vector<DWORD> messages() const {
        std::vector<DWORD> list;
        for (const auto& c : calls) list.push_back(c.message);
        return list;
    }
    std::vector<Call> calls;
    bool accepts = true;
};

class NotificationIconTest : public ::testing::Test {
protected:
    NotificationIconTest() {
        window_ = CreateWindowExW(0, L"STATIC", L"icon owner", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    ~NotificationIconTest() override { DestroyWindow(window_); }

    HWND window_ = nullptr;
    RecordedShell shell_;
    const IndicatorView idle_ = indicatorView(false, false, "no attendance day is running");
    const IndicatorView monitoring_ = indicatorView(true, false, "");
    const IndicatorView failed_ = indicatorView(true, true, "");
};

TEST_F(NotificationIconTest, FollowsTheCaptureStateAndGoesAtTheEnd) {
    NotificationIcon icon(window_, kMessage, shell_.call());
    icon.display(idle_);
    ASSERT_EQ(shell_.messages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION}));
    EXPECT_EQ(shell_.calls[0].tip, L"Quorvane: not monitoring - no attendance day is running");
    EXPECT_TRUE(shell_.calls[0].flags & NIF_MESSAGE);
    EXPECT_TRUE(icon.present());

    icon.display(idle_);
    EXPECT_EQ(shell_.calls.size(), 2u) << "an unchanged view asks nothing";

    icon.display(monitoring_);
    icon.display(failed_);
    ASSERT_EQ(shell_.calls.size(), 4u);
    EXPECT_EQ(shell_.calls[2].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(shell_.calls[2].tip, L"Quorvane: monitoring active - screenshots are being taken");
    EXPECT_EQ(shell_.calls[3].tip, L"Quorvane: monitoring active - the last screenshot failed");

    icon.remove();
    EXPECT_EQ(shell_.calls.back().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_FALSE(icon.present());
    icon.remove();
    EXPECT_EQ(shell_.calls.size(), 5u);
}

TEST_F(NotificationIconTest, ComesBackWhenExplorerRestartsOrForgetsIt) {
    NotificationIcon icon(window_, kMessage, shell_.call());
    icon.areaRecreated();
    EXPECT_TRUE(shell_.calls.empty()) << "nothing to show before the first view";
    icon.display(idle_);
    icon.areaRecreated();
    EXPECT_EQ(shell_.messages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION, NIM_ADD, NIM_SETVERSION}));
    EXPECT_EQ(shell_.calls[2].tip, L"Quorvane: not monitoring - no attendance day is running");

    // A change the shell refuses: the icon is added again with the new view.
    shell_.calls.clear();
    bool first = true;
    NotificationIcon forgetful(window_, kMessage, [&](DWORD message, NOTIFYICONDATAW& data) {
        shell_.calls.push_back({message, data.uFlags, data.szTip, {}, {}});
        if (message != NIM_MODIFY) return true;
        return std::exchange(first, false) ? false : true;
    });
    forgetful.display(idle_);
    forgetful.display(monitoring_);
    EXPECT_EQ(shell_.messages(), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION, NIM_MODIFY, NIM_ADD, NIM_SETVERSION}));
    EXPECT_EQ(shell_.calls[3].tip, L"Quorvane: monitoring active - screenshots are being taken");
}

TEST_F(NotificationIconTest, AnAreaThatRefusesTheIconLeavesItAbsentUntilItIsBack) {
    shell_.accepts = false;
    NotificationIcon icon(window_, kMessage, shell_.call());
    icon.display(idle_);
    EXPECT_FALSE(icon.present());
    shell_.accepts = true;
    icon.areaRecreated();
    EXPECT_TRUE(icon.present());
}

TEST_F(NotificationIconTest, ABalloonBeforeTheIconWaitsForItAndLongTextsAreCut) {
    NotificationIcon icon(window_, kMessage, shell_.call());
    EXPECT_TRUE(icon.notify("Quorvane", "Application started and monitoring active."));
    EXPECT_TRUE(shell_.calls.empty());
    icon.display(IndicatorView{IndicatorView::Level::Monitoring, "qv-desktop-monitoring", std::string(300, 'x')});
    ASSERT_EQ(shell_.calls.size(), 3u);
    EXPECT_EQ(shell_.calls[0].tip, std::wstring(127, L'x'));
    EXPECT_EQ(shell_.calls[2].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(shell_.calls[2].flags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(shell_.calls[2].infoTitle, L"Quorvane");
    EXPECT_EQ(shell_.calls[2].info, L"Application started and monitoring active.");
}

TEST(IconResourceName, IsTheIconNameInResourceForm) {
    EXPECT_EQ(iconResourceName("qv-desktop-idle"), L"QV_DESKTOP_IDLE");
    EXPECT_EQ(iconResourceName("qv-desktop-failed"), L"QV_DESKTOP_FAILED");
}

// Wine's notification area takes icons as Explorer's does: added, changed and removed through the real call.
TEST_F(NotificationIconTest, TheSystemsNotificationAreaTakesTheIcon) {
    NotificationIcon icon(window_, kMessage);
    icon.display(idle_);
    ASSERT_TRUE(icon.present());
    icon.display(monitoring_);
    EXPECT_TRUE(icon.present()) << "the change was taken, not re-added";
    icon.remove();
    EXPECT_FALSE(icon.present());
    // Once removed the shell no longer knows the icon: a change of it is refused.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
}

}  // namespace
}  // namespace qv::shell
