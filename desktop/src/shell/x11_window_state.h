#pragma once

// Window-manager state that Qt announces only when a window is first mapped. Writing it on the
// hidden window lets the window manager, pagers and tests see it from creation on.

class QWindow;

namespace solvenna::shell {

// Adds _NET_WM_STATE_SKIP_TASKBAR / _NET_WM_STATE_ABOVE to a window that is not mapped yet.
// Does nothing outside X11.
void announce_window_state(QWindow& window, bool skip_taskbar, bool above);

}  // namespace solvenna::shell
