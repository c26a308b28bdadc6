#include "x11_window_state.h"

namespace solvenna::shell {

// Windows and other platforms show these states through the window flags alone.
void announce_window_state(QWindow&, bool, bool) {}

}  // namespace solvenna::shell
