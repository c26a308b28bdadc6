#include "x11_property.h"

namespace solvenna::platform {

// Built where Qt runs without X11: the QWindow property is the only record.
std::string record_x11_capture_state(QWindow&, bool) { return {}; }

}  // namespace solvenna::platform
