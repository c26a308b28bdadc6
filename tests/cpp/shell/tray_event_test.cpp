#include <gtest/gtest.h>

#include "qt_tray_icon.h"

namespace solvenna::shell {
namespace {

using Kind = TrayIconEvent::Kind;

TEST(TrayEvent, QtActivationReasonsReadAsTheSeamsClicks) {
    struct Expected {
        Kind kind;
        MouseButton button;
    };
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        std::vector<Expected> events;
    } cases[] = {
        // a left click is the only event that shows the main window
        {QSystemTrayIcon::Trigger, {{Kind::Click, MouseButton::Left}}},
        {QSystemTrayIcon::Context, {{Kind::Click, MouseButton::Right}}},
        {QSystemTrayIcon::MiddleClick, {{Kind::Click, MouseButton::Middle}}},
        // Qt reports the second click of a double click only as DoubleClick; it is a click too
        {QSystemTrayIcon::DoubleClick,
         {{Kind::Click, MouseButton::Left}, {Kind::DoubleClick, MouseButton::Left}}},
        {QSystemTrayIcon::Unknown, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        const std::vector<TrayIconEvent> events = tray_events_for(c.reason);
        ASSERT_EQ(events.size(), c.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, c.events[i].kind);
            EXPECT_EQ(events[i].button, c.events[i].button);
            EXPECT_EQ(events[i].button_state, MouseButtonState::Up);
        }
    }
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
