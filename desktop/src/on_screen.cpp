/*
 * Checks whether a window with a place in its definition is still visible, and puts it back when
 * it is not. keep_on_screen finds the window's definition by label and computes its place on the
 * primary screen through defined_place. It moves the window only when mostly_on_a_screen finds
 * less than a quarter of the outer frame on any single screen's available area.
 */
#include "on_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "manifest.h"

namespace solvenna {

namespace {

std::int64_t overlap(std::int64_t start_a, std::int64_t length_a, std::int64_t start_b,
                     std::int64_t length_b) {
    // The length shared by two spans, 0 when they are apart. Example: [0, 100) and [80, 200) share
    // 20.
    return std::max<std::int64_t>(
        0, std::min(start_a + length_a, start_b + length_b) - std::max(start_a, start_b));
}

}  // namespace

bool mostly_on_a_screen(const PhysicalRect& window, const std::vector<ScreenArea>& screens) {
    // 64-bit products keep large windows and areas from overflowing 32 bits.
    const std::int64_t area = std::int64_t(window.width) * window.height;
    return std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& screen) {
        const PhysicalRect& a = screen.available;
        const std::int64_t shown = overlap(window.x, window.width, a.x, a.width) *
                                   overlap(window.y, window.height, a.y, a.height);
        // Each screen is tested alone, and parts on different screens are not summed. Example: a
        // 390 by 340 window of 132600 pixels needs 33150 of them on one screen.
        return 4 * shown >= area;
    });
}

std::optional<PhysicalPosition> defined_place(const WindowDefinition& definition,
                                              const std::vector<ScreenArea>& screens) {
    if (!definition.x || !definition.y || screens.empty()) return std::nullopt;
    auto primary = std::find_if(screens.begin(), screens.end(),
                                [](const ScreenArea& screen) { return screen.primary; });
    // When no screen is marked primary, the first screen is used.
    const ScreenArea& screen = primary != screens.end() ? *primary : screens.front();
    // The place is measured from the screen's full geometry, not its available area. Example: x =
    // 40 at scale 1.5 lands 60 pixels right of the screen's left edge.
    return PhysicalPosition{
        screen.geometry.x + std::int32_t(std::lround(*definition.x * screen.scale)),
        screen.geometry.y + std::int32_t(std::lround(*definition.y * screen.scale))};
}

void keep_on_screen(AppHandle& app, ShellWindow& window) {
    for (const WindowDefinition& definition : window_definitions()) {
        if (definition.label != window.label()) continue;
        const std::vector<ScreenArea> screens = app.screens();
        const std::optional<PhysicalPosition> place = defined_place(definition, screens);
        if (!place) return;
        const RectResult frame = window.outer_rect();
        // A frame that cannot be read leaves the window where it is.
        if (!frame.ok || mostly_on_a_screen(frame.rect, screens)) return;
        (void)window.set_outer_position(*place);
        return;
    }
}

}  // namespace solvenna
