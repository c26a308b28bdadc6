#pragma once

// Qt's screens in physical pixels, and a window's logical places converted the way Qt itself
// places the window (physical_pixels.h).

#include <QPoint>
#include <QRect>
#include <vector>

#include "window_shell.h"

class QWindow;

namespace solvenna::shell {

// Every screen as it is now, the primary one marked.
std::vector<ScreenArea> screen_areas();

// A logical rectangle of the top-level `window`, in physical pixels.
PhysicalRect physical_rect_of(const QWindow& window, const QRect& logical);

// Where a top-level `window` must be put, in logical pixels, to stand at `physical`.
QPoint logical_position_of(const QWindow& window, PhysicalPosition physical);

}  // namespace solvenna::shell
