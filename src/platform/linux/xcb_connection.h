// A connection to the X server named by DISPLAY, opened on first use and opened again after the server went away.
#pragma once

#include <xcb/xcb.h>

namespace qv::platform {

class XcbConnection {
public:
    XcbConnection() = default;
    ~XcbConnection() { close(); }
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    // True when the connection is usable; then get() and screen() are valid.
    bool ensure();
    void close();

    xcb_connection_t* get() const { return connection_; }
    const xcb_screen_t* screen() const { return screen_; }

private:
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
};

}  // namespace qv::platform
