/*
 * Converts between logical coordinates and physical pixels across screens with different scales. A
 * point is mapped relative to the origin of the screen that holds it. A logical point is looked up
 * by the screen's logical extent, and a physical point by that extent scaled to pixels from the
 * same origin. When no screen holds the point, the screen at index fallback is used; when that
 * index is out of range, the coordinates pass through unchanged. Rectangles take their screen from
 * the top-left corner.
 */
#include "physical_pixels.h"

#include <cmath>

namespace solvenna {

namespace {

// Qt rounds halves up, also below zero; matching it keeps a converted place on the pixel Qt
// itself computes.
std::int32_t round_like_qt(double value) { return std::int32_t(std::floor(value + 0.5)); }

// The screen origin is kept and only the offset from it is scaled. Example: origin 1920, value
// 2020, scale 1.5 gives 1920 + 150 = 2070.
std::int32_t to_physical(int origin, int value, double scale) {
    return origin + round_like_qt((double(value) - origin) * scale);
}

// The inverse of to_physical: 2070 on that screen gives 1920 + round(100) = 2020.
int to_logical(int origin, std::int32_t value, double scale) {
    return origin + round_like_qt((double(value) - origin) / scale);
}

bool holds(double start, double length, double value) {
    // Half-open, so a point on a shared edge belongs to the screen that starts there: x = 1920
    // goes to a screen starting at 1920, not to one ending there.
    return value >= start && value < start + length;
}

template <typename Holds>
const ScreenScale* first_or_fallback(std::span<const ScreenScale> screens, std::size_t fallback,
                                     Holds holds_point) {
    for (const ScreenScale& screen : screens) {
        // Where screens overlap, the first in the list wins.
        if (holds_point(screen)) return &screen;
    }
    return fallback < screens.size() ? &screens[fallback] : nullptr;
}

const ScreenScale* screen_at_logical(LogicalPoint point, std::span<const ScreenScale> screens,
                                     std::size_t fallback) {
    return first_or_fallback(screens, fallback, [&](const ScreenScale& s) {
        return holds(s.x, s.width, point.x) && holds(s.y, s.height, point.y);
    });
}

const ScreenScale* screen_at_physical(PhysicalPosition point, std::span<const ScreenScale> screens,
                                      std::size_t fallback) {
    return first_or_fallback(screens, fallback, [&](const ScreenScale& s) {
        // Example: a screen 1280 logical pixels wide at scale 1.5 covers 1920 physical pixels from
        // its origin.
        return holds(s.x, round_like_qt(s.width * s.scale), point.x) &&
               holds(s.y, round_like_qt(s.height * s.scale), point.y);
    });
}

}  // namespace

PhysicalPosition physical_from_logical(LogicalPoint point, std::span<const ScreenScale> screens,
                                       std::size_t fallback) {
    const ScreenScale* screen = screen_at_logical(point, screens, fallback);
    if (!screen) return {point.x, point.y};
    return {to_physical(screen->x, point.x, screen->scale),
            to_physical(screen->y, point.y, screen->scale)};
}

LogicalPoint logical_from_physical(PhysicalPosition point, std::span<const ScreenScale> screens,
                                   std::size_t fallback) {
    const ScreenScale* screen = screen_at_physical(point, screens, fallback);
    if (!screen) return {point.x, point.y};
    return {to_logical(screen->x, point.x, screen->scale),
            to_logical(screen->y, point.y, screen->scale)};
}

PhysicalRect physical_rect(LogicalPoint top_left, int width, int height,
                           std::span<const ScreenScale> screens, std::size_t fallback) {
    const ScreenScale* screen = screen_at_logical(top_left, screens, fallback);
    if (!screen) return {top_left.x, top_left.y, width, height};
    const std::int32_t left = to_physical(screen->x, top_left.x, screen->scale);
    const std::int32_t top = to_physical(screen->y, top_left.y, screen->scale);
    // Width and height come from converting the far edges and subtracting, not from scaling the
    // size, so rectangles that touch in logical space still touch in pixels. Example: origin 0,
    // scale 1.5, left 1 and width 1 give left 2 and right 3, so the width is 1, where scaling the
    // width alone would give 2.
    return {left, top, to_physical(screen->x, top_left.x + width, screen->scale) - left,
            to_physical(screen->y, top_left.y + height, screen->scale) - top};
}

}  // namespace solvenna
