#include "shell/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace qv::test {
namespace {

constexpr auto kPatience = std::chrono::seconds(60);

template <typename Condition>
bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void collectWindows(Display* display, Window parent, std::vector<Window>& windows) {
    Window root = 0;
    Window ignored = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &ignored, &children, &count) == 0) return;
    for (unsigned int i = 0; i < count; ++i) {
        windows.push_back(children[i]);
        collectWindows(display, children[i], windows);
    }
    if (children != nullptr) XFree(children);
}

// Windows may vanish while they are looked at.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XSession::XSession() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreErrors); }

XSession::~XSession() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<std::string> XSession::property(Window window, const char* name, Atom type, long length) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, length, False, type, &actualType,
                           &format, &items, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    // 32-bit items arrive as longs.
    const std::size_t itemSize = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    std::string bytes(reinterpret_cast<char*>(data), items * itemSize);
    XFree(data);
    return bytes;
}

std::optional<std::string> XSession::textProperty(Window window, const char* name) {
    return property(window, name, AnyPropertyType, 4096);
}

std::optional<long> XSession::cardinalProperty(Window window, const char* name) {
    const auto bytes = property(window, name, XA_CARDINAL, 1);
    if (!bytes || bytes->size() != sizeof(long)) return std::nullopt;
    long value = 0;
    std::memcpy(&value, bytes->data(), sizeof value);
    return value;
}

std::string XSession::title(Window window) {
    if (auto title = textProperty(window, "_NET_WM_NAME")) return *title;
    return textProperty(window, "WM_NAME").value_or("");
}

std::optional<Window> XSession::findWindow(pid_t pid, const std::string& title) {
    std::vector<Window> windows;
    collectWindows(display_, DefaultRootWindow(display_), windows);
    for (const Window window : windows) {
        if (cardinalProperty(window, "_NET_WM_PID") == pid && this->title(window) == title) return window;
    }
    return std::nullopt;
}

std::optional<Window> XSession::waitForWindow(pid_t pid, const std::string& title) {
    std::optional<Window> found;
    // On the screen, not only created: a window is built (and its page loads) before it is shown, and its size hints
    // are only set when it is shown.
    const bool shown = waitUntil([&] {
        found = findWindow(pid, title);
        XWindowAttributes attributes{};
        return found && XGetWindowAttributes(display_, *found, &attributes) != 0 && attributes.map_state != IsUnmapped;
    });
    return shown ? found : std::nullopt;
}

std::optional<Window> XSession::waitForCreatedWindow(pid_t pid, const std::string& title) {
    std::optional<Window> found;
    waitUntil([&] { return (found = findWindow(pid, title)).has_value(); });
    return found;
}

std::vector<std::pair<long, long>> XSession::iconSizes(Window window) {
    std::vector<std::pair<long, long>> sizes;
    // Width, height, then that many pixels, for each icon; a few large icons stay well under this many longs.
    const auto icons = property(window, "_NET_WM_ICON", XA_CARDINAL, 1L << 20);
    if (!icons) return sizes;
    std::vector<long> values(icons->size() / sizeof(long));
    std::memcpy(values.data(), icons->data(), values.size() * sizeof(long));
    for (std::size_t at = 0; at + 2 <= values.size();) {
        const long width = values[at], height = values[at + 1];
        if (width <= 0 || height <= 0) break;
        sizes.emplace_back(width, height);
        at += 2 + static_cast<std::size_t>(width * height);
    }
    return sizes;
}

bool XSession::waitForNoWindow(pid_t pid, const std::string& title) {
    return waitUntil([&] { return !findWindow(pid, title).has_value(); });
}

std::pair<int, int> XSession::size(Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return {0, 0};
    return {attributes.width, attributes.height};
}

std::pair<int, int> XSession::minimumSize(Window window) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display_, window, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0) return {0, 0};
    return {hints.min_width, hints.min_height};
}

std::vector<std::uint32_t> XSession::capture(Window window) {
    const auto [width, height] = size(window);
    std::vector<std::uint32_t> pixels;
    if (width == 0 || height == 0) return pixels;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    }
    XDestroyImage(image);
    return pixels;
}

bool XSession::waitForIconified(Window window, bool iconified) {
    const long wanted = iconified ? IconicState : NormalState;
    return waitUntil([&] {
        const auto state = property(window, "WM_STATE", XInternAtom(display_, "WM_STATE", False), 1);
        if (!state || state->size() < sizeof(long)) return false;
        long value = 0;
        std::memcpy(&value, state->data(), sizeof value);
        return value == wanted;
    });
}

bool XSession::waitForMapped(Window window, bool mapped) {
    return waitUntil([&] {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, window, &attributes) == 0) return false;
        return (attributes.map_state != IsUnmapped) == mapped;
    });
}

void XSession::requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // sent on behalf of the user
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
}

bool XSession::waitForWindowManager() {
    return waitUntil([&] {
        const auto check = property(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
        return check && !check->empty();
    });
}

}  // namespace qv::test
