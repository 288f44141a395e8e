// Looks at the program's window from outside, as the X server and the window manager see it.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class XSession {
public:
    XSession();  // opens $DISPLAY
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The top-level window of `pid` titled `title`, waiting for it to be on the screen (bounded).
    std::optional<Window> waitForWindow(pid_t pid, const std::string& title);
    // True once no window of `pid` titled `title` remains (bounded wait).
    bool waitForNoWindow(pid_t pid, const std::string& title);
    std::optional<Window> findWindow(pid_t pid, const std::string& title);
    // The same window once it exists, on the screen or not (bounded wait).
    std::optional<Window> waitForCreatedWindow(pid_t pid, const std::string& title);
    // The sizes of the icons the window offers (_NET_WM_ICON), as width × height.
    std::vector<std::pair<long, long>> iconSizes(Window window);

    std::string title(Window window);
    std::pair<int, int> size(Window window);
    // The minimum size the window asks of the window manager; 0 when it asks none.
    std::pair<int, int> minimumSize(Window window);
    // The window's pixels as 0xRRGGBB.
    std::vector<std::uint32_t> capture(Window window);

    // True once the window manager shows the window iconified (or, with false, normal again); bounded wait.
    bool waitForIconified(Window window, bool iconified);
    // True once the window is on the screen (or, with false, taken off it); bounded wait.
    bool waitForMapped(Window window, bool mapped);

    // Asks the window manager to close the window, as its close button does.
    void requestClose(Window window);
    // Waits (bounded) until a window manager runs on the display.
    bool waitForWindowManager();

private:
    std::optional<std::string> property(Window window, const char* name, Atom type, long length);
    std::optional<std::string> textProperty(Window window, const char* name);
    std::optional<long> cardinalProperty(Window window, const char* name);
    Display* display_;
};

}  // namespace qv::test
