#include "x11_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

namespace solvenna::platform {

namespace {

// A reply that frees itself.
template <typename Reply>
struct Owned {
    Reply* reply;
    ~Owned() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

}  // namespace

std::optional<PhysicalRect> x11_frame_rect(QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;

    // The outer frame is the top-level ancestor: the window manager reparents a managed window
    // into a frame of its own, a child of the root window.
    auto current = static_cast<xcb_window_t>(window.winId());
    for (int depth = 0; depth < 8; ++depth) {
        const Owned<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr)};
        if (!tree) return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
        current = tree->parent;
    }
    const Owned<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, current), nullptr)};
    if (!geometry) return std::nullopt;
    const int border = 2 * geometry->border_width;
    return PhysicalRect{geometry->x, geometry->y, geometry->width + border,
                        geometry->height + border};
}

}  // namespace solvenna::platform
