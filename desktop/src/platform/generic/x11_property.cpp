/*
 * Records the requested capture state on the native X11 window as a 32-bit CARDINAL property, so
 * that it can be read back from the X server. Without an X11 connection it reports success and
 * does nothing. Otherwise it interns the atom first, then replaces the property in a checked
 * request, and on failure returns the X error code.
 */
#include "x11_property.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture_state.h"

namespace solvenna::platform {

std::string record_x11_capture_state(QWindow& window, bool excluded) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // An empty answer counts as success, so set_capture_excluded goes on to record only the
    // QWindow property.
    if (!connection) return {};

    const auto native = static_cast<xcb_window_t>(window.winId());
    // An only_if_exists of 0 makes the server create the atom when it does not exist yet.
    xcb_intern_atom_reply_t* atom_reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0,
                        static_cast<std::uint16_t>(std::strlen(kCaptureExcludedAtom)),
                        kCaptureExcludedAtom),
        nullptr);
    if (!atom_reply) return "X11: the capture-state atom could not be created";
    const xcb_atom_t atom = atom_reply->atom;
    std::free(atom_reply);

    const std::uint32_t value = excluded ? 1 : 0;
    // xcb_request_check waits for the server's reply, so an error shows up here rather than later.
    xcb_generic_error_t* failure = xcb_request_check(
        connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, native, atom,
                                                XCB_ATOM_CARDINAL, 32, 1, &value));
    if (failure) {
        const int code = failure->error_code;
        std::free(failure);
        return "X11: the capture-state property could not be set (error " + std::to_string(code) +
               ")";
    }
    return {};
}

}  // namespace solvenna::platform
