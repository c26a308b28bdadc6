#include "native_move.h"

#include <QWidget>
#include <QWindow>

namespace solvenna::shell {

void adopt_native_geometry(QWidget& widget) {
    QWindow* window = widget.windowHandle();
    if (!window) return;
    // QWindow::geometry() reads the platform window, which knows of the move at once; the widget
    // hears of it only from a queued event. Until then QWidget::show() of a widget that was ever
    // placed (Qt::WA_Moved) sets the window back to the widget's stale geometry. Handing the
    // widget the window's own geometry moves nothing natively: a hidden widget only stores it,
    // and a visible one passes it to QWindow::setGeometry, which drops a rectangle equal to the
    // window's geometry, so no physical place goes through a second scale conversion.
    widget.setGeometry(window->geometry());
}

}  // namespace solvenna::shell
