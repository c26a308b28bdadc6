#pragma once

// Keeping a widget in step with its native window after the window system moved the window
// behind Qt's back (Windows: SetWindowPos).

class QWidget;

namespace solvenna::shell {

// Makes `widget` hold the geometry that its native window has now, without moving the window
// again. Call it right after a native move succeeded, before anything shows the widget.
void adopt_native_geometry(QWidget& widget);

}  // namespace solvenna::shell
