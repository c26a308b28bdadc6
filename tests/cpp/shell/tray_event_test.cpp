#include <gtest/gtest.h>

#include "qt_tray_icon.h"

namespace solvenna::shell {
namespace {

using Kind = TrayIconEvent::Kind;

TEST(TrayEvent, QtActivationReasonsReadAsTheSeamsClicks) {
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        Kind kind;
        MouseButton button;
    } cases[] = {
        // a left click is the only event that shows the main window
        {QSystemTrayIcon::Trigger, Kind::Click, MouseButton::Left},
        {QSystemTrayIcon::Context, Kind::Click, MouseButton::Right},
        {QSystemTrayIcon::MiddleClick, Kind::Click, MouseButton::Middle},
        {QSystemTrayIcon::DoubleClick, Kind::DoubleClick, MouseButton::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        auto event = tray_event_for(c.reason);
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->kind, c.kind);
        EXPECT_EQ(event->button, c.button);
        EXPECT_EQ(event->button_state, MouseButtonState::Up);
    }
    EXPECT_FALSE(tray_event_for(QSystemTrayIcon::Unknown).has_value());
}

TEST(TrayEvent, IconImagesAreCopiedPixelForPixel) {
    IconImage icon{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
    const QImage image = image_from_icon(icon);
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0, 255));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(0, 0, 255, 128));
    // A short pixel buffer gives no image rather than a read past its end.
    EXPECT_TRUE(image_from_icon(IconImage{4, 4, {1, 2, 3}}).isNull());
}

}  // namespace
}  // namespace solvenna::shell
