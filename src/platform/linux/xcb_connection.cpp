#include "platform/linux/xcb_connection.h"

namespace qv::platform {

bool XcbConnection::ensure() {
    if (connection_ != nullptr && xcb_connection_has_error(connection_) == 0) return true;
    close();
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        close();
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    screen_ = screens.data;
    return true;
}

void XcbConnection::close() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    connection_ = nullptr;
    screen_ = nullptr;
}

}  // namespace qv::platform
