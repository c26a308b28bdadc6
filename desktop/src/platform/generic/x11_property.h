#pragma once

#include <string>

class QWindow;

namespace solvenna::platform {

// Sets the capture-state property on `window`'s X11 window when the application runs on X11;
// does nothing elsewhere. Returns an empty text on success, else the failure's description.
std::string record_x11_capture_state(QWindow& window, bool excluded);

}  // namespace solvenna::platform
