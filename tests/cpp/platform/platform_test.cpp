#include "platform/platform.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/generic/capture_state.h"

#ifdef SOLVENNA_TEST_X11
#include <xcb/xcb.h>
#endif

extern bool g_require_x11;

namespace solvenna::platform {
namespace {

#ifdef SOLVENNA_TEST_X11
xcb_connection_t* x11_connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Reads the capture-state property of the native window back from the X server:
// nullopt when it is missing or not a single CARDINAL of format 32.
std::optional<std::uint32_t> x11_capture_state(xcb_connection_t* connection, QWindow& window) {
    const char* name = kCaptureExcludedAtom;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
    if (!atom) return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom,
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 4),
        nullptr);
    std::free(atom);
    if (!reply) return std::nullopt;
    std::optional<std::uint32_t> value;
    if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 4) {
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
}
#endif

// Each step sets the state on the same window; the window is never shown, as the shell's
// windows are hidden until something shows them, and a never-created window must work too.
const std::vector<bool> kRequests = {true, false, false, true};

TEST(CaptureExclusion, RecordsEachRequestOnTheWindow) {
    QWindow window;
    for (bool excluded : kRequests) {
        SCOPED_TRACE(excluded);
        EXPECT_EQ(set_capture_excluded(window, excluded), "");
        const QVariant recorded = window.property(kCaptureExcludedProperty);
        ASSERT_TRUE(recorded.isValid());
        EXPECT_EQ(recorded.toBool(), excluded);
    }
}

TEST(CaptureExclusion, PublishesEachRequestAsX11WindowProperty) {
#ifdef SOLVENNA_TEST_X11
    xcb_connection_t* connection = x11_connection();
    if (!connection) {
        if (g_require_x11) FAIL() << "the X11 run is not connected to an X server";
        GTEST_SKIP() << "not running on X11";
    }
    QWindow window;
    for (bool excluded : kRequests) {
        SCOPED_TRACE(excluded);
        ASSERT_EQ(set_capture_excluded(window, excluded), "");
        EXPECT_EQ(x11_capture_state(connection, window),
                  std::optional<std::uint32_t>(excluded ? 1 : 0));
    }
    // Another window's state is its own.
    QWindow other;
    ASSERT_EQ(set_capture_excluded(other, false), "");
    EXPECT_EQ(x11_capture_state(connection, window), std::optional<std::uint32_t>(1));
    EXPECT_EQ(x11_capture_state(connection, other), std::optional<std::uint32_t>(0));
#else
    if (g_require_x11) FAIL() << "built without xcb";
    GTEST_SKIP() << "built without xcb";
#endif
}

TEST(DefaultWindowIcon, IsTheEmbeddedPngAsStraightRgba) {
    std::string error;
    const std::optional<IconImage> icon = load_default_window_icon(error);
    ASSERT_TRUE(icon.has_value()) << error;
    EXPECT_EQ(error, "");
    ASSERT_EQ(icon->width, 128u);
    ASSERT_EQ(icon->height, 128u);
    ASSERT_EQ(icon->rgba.size(), 128u * 128u * 4u);

    // Pixel for pixel the committed icon file, unpremultiplied, rows top to bottom.
    const QImage source(QStringLiteral(SOLVENNA_ICON_SOURCE));
    ASSERT_FALSE(source.isNull());
    int transparent = 0, opaque = 0, mismatches = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const QRgb expected = source.pixel(x, y);
            const std::uint8_t* got = &icon->rgba[(static_cast<std::size_t>(y) * 128 + x) * 4];
            if (got[0] != qRed(expected) || got[1] != qGreen(expected) ||
                got[2] != qBlue(expected) || got[3] != qAlpha(expected)) {
                ++mismatches;
            }
            transparent += got[3] == 0;
            opaque += got[3] == 255;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The icon has both a transparent surround and an opaque body.
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, 0);
}

}  // namespace
}  // namespace solvenna::platform
