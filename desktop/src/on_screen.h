#pragma once

// Keeping a window that its definition places (the overlay) where a screen shows it. A place
// restored from another set-up, such as a monitor that is no longer plugged in, would
// otherwise put every alert card where nobody sees it.

#include <optional>
#include <vector>

#include "window_shell.h"

namespace solvenna {

// True when at least a quarter of `window`'s area lies on the available area of one screen.
bool mostly_on_a_screen(const PhysicalRect& window, const std::vector<ScreenArea>& screens);

// The place that a definition's x and y give a window: that many logical pixels from the
// primary screen's top-left corner, at the primary screen's scale. nullopt when the definition
// gives no place or there is no screen.
std::optional<PhysicalPosition> defined_place(const WindowDefinition& definition,
                                              const std::vector<ScreenArea>& screens);

// Moves `window` to its defined place when less than a quarter of it lies on a screen; a place
// on a screen is kept to the pixel. Failures are dropped: the window is shown regardless.
void keep_on_screen(AppHandle& app, ShellWindow& window);

}  // namespace solvenna
