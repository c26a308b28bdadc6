#pragma once

#include <optional>

#include "../../physical_pixels.h"

class QWindow;

namespace solvenna::platform {

// The outer frame of `window` as the X server has it: the window manager's frame around it, or
// the window itself when it has none, in root-window pixels. nullopt when the application does
// not run on X11 or the server cannot say.
std::optional<PhysicalRect> x11_frame_rect(QWindow& window);

}  // namespace solvenna::platform
