#include "screen_fill.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qv::bench {

struct ScreenFill::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_pixmap_t pixmap = 0;
};

std::unique_ptr<ScreenFill> ScreenFill::show(const imaging::RgbaImage& image, int x, int y) {
    auto state = std::make_unique<State>();
    state->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(state->connection) != 0) {
        xcb_disconnect(state->connection);
        return nullptr;
    }
    xcb_connection_t* connection = state->connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto width = static_cast<std::uint16_t>(image.width);
    const auto height = static_cast<std::uint16_t>(image.height);

    state->pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen->root_depth, state->pixmap, screen->root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, state->pixmap, 0, nullptr);
    // The common 24-bit layout: B, G, R, X per pixel. Sent in bands that fit one request.
    const int bandRows =
        std::max(1, static_cast<int>(xcb_get_maximum_request_length(connection) * 4 / 2) / (image.width * 4));
    std::vector<std::uint8_t> band;
    for (int top = 0; top < image.height; top += bandRows) {
        const int rows = std::min(bandRows, image.height - top);
        band.resize(static_cast<std::size_t>(rows) * image.width * 4);
        for (int row = 0; row < rows; ++row) {
            const std::uint8_t* source = image.row(top + row);
            std::uint8_t* target = band.data() + static_cast<std::size_t>(row) * image.width * 4;
            for (int column = 0; column < image.width; ++column) {
                target[4 * column] = source[4 * column + 2];
                target[4 * column + 1] = source[4 * column + 1];
                target[4 * column + 2] = source[4 * column];
                target[4 * column + 3] = 0;
            }
        }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, state->pixmap, gc, width, static_cast<std::uint16_t>(rows),
                      0, static_cast<std::int16_t>(top), 0, screen->root_depth, static_cast<std::uint32_t>(band.size()),
                      band.data());
    }
    xcb_free_gc(connection, gc);

    state->window = xcb_generate_id(connection);
    const std::uint32_t values[] = {state->pixmap, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, state->window, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, state->window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return std::unique_ptr<ScreenFill>(new ScreenFill(std::move(state)));
}

ScreenFill::ScreenFill(std::unique_ptr<State> state) : state_(std::move(state)) {}

ScreenFill::~ScreenFill() {
    xcb_destroy_window(state_->connection, state_->window);
    xcb_free_pixmap(state_->connection, state_->pixmap);
    xcb_flush(state_->connection);
    xcb_disconnect(state_->connection);
}

}  // namespace qv::bench
