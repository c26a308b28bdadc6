#include "x11_frame.h"

namespace solvenna::platform {

// Built where Qt runs without X11.
std::optional<PhysicalRect> x11_frame_rect(QWindow&) { return std::nullopt; }

}  // namespace solvenna::platform
