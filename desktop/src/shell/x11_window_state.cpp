/*
 * Writes the skip-taskbar and above states into the _NET_WM_STATE property of an X11 window before
 * Qt maps it. announce_window_state reads the atoms already in the property, appends each wanted
 * atom that is missing, and writes back the merged list. `intern` resolves each name with a round
 * trip to the X server. Outside a Qt X11 application the call returns at once.
 */
#include "x11_window_state.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace solvenna::shell {

namespace {

// Yields XCB_ATOM_NONE when the server sends no reply, and callers then skip that atom.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

void announce_window_state(QWindow& window, bool skip_taskbar, bool above) {
    // With neither state wanted, no server round trip is made.
    if (!skip_taskbar && !above) return;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE) return;

    // Keep whatever is there already; Qt merges its own atoms in the same way when it maps.
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            auto* data = static_cast<xcb_atom_t*>(xcb_get_property_value(reply));
            // The length is in bytes, so 8 bytes give 2 atoms.
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    auto add = [&](const char* name) {
        const xcb_atom_t atom = intern(connection, name);
        if (atom == XCB_ATOM_NONE) return;
        // Each atom is kept once, so repeated calls leave the list unchanged.
        for (xcb_atom_t present : atoms) {
            if (present == atom) return;
        }
        atoms.push_back(atom);
    };
    if (skip_taskbar) add("_NET_WM_STATE_SKIP_TASKBAR");
    if (above) add("_NET_WM_STATE_ABOVE");
    // REPLACE writes the whole merged list, and the flush sends it at once because no reply is
    // awaited.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    xcb_flush(connection);
}

}  // namespace solvenna::shell
