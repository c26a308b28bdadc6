/*
 * Converts Qt's screens and a window's logical geometry to physical pixels through physical_rect
 * and logical_from_physical. screens_for supplies the scale of every screen and the index of the
 * window's own screen. screen_areas instead converts each screen against itself alone. Each call
 * reads the screens afresh, so results follow the current setup.
 */
#include "qt_screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace solvenna::shell {

namespace {

ScreenScale scale_of(const QScreen& screen) {
    const QRect geometry = screen.geometry();
    return {geometry.x(), geometry.y(), geometry.width(), geometry.height(),
            screen.devicePixelRatio()};
}

struct Screens {
    std::vector<ScreenScale> scales;
    std::size_t own = 0;  // index of the window's screen; past the end when it has none
};

Screens screens_for(const QWindow& window) {
    Screens out;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // own starts one past the end, so a window whose screen is absent from the list keeps that
    // value; with three screens and none matching, own stays 3.
    out.own = std::size_t(screens.size());
    for (QScreen* screen : screens) {
        // The index is taken before push_back, so it is the position this screen's scale is about
        // to get.
        if (screen == window.screen()) out.own = out.scales.size();
        out.scales.push_back(scale_of(*screen));
    }
    return out;
}

PhysicalRect on_own_screen(const ScreenScale& screen, const QRect& logical) {
    // A one-element list with index 0 converts the rectangle by this screen's own scale alone.
    const ScreenScale only[] = {screen};
    return physical_rect({logical.x(), logical.y()}, logical.width(), logical.height(), only, 0);
}

}  // namespace

std::vector<ScreenArea> screen_areas() {
    std::vector<ScreenArea> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const ScreenScale scale = scale_of(*screen);
        out.push_back({on_own_screen(scale, screen->geometry()),
                       on_own_screen(scale, screen->availableGeometry()), scale.scale,
                       screen == primary});
    }
    return out;
}

PhysicalRect physical_rect_of(const QWindow& window, const QRect& logical) {
    const Screens screens = screens_for(window);
    return physical_rect({logical.x(), logical.y()}, logical.width(), logical.height(),
                         screens.scales, screens.own);
}

QPoint logical_position_of(const QWindow& window, PhysicalPosition physical) {
    const Screens screens = screens_for(window);
    const LogicalPoint logical = logical_from_physical(physical, screens.scales, screens.own);
    return {logical.x, logical.y};
}

}  // namespace solvenna::shell
