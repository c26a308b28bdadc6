#include "zoom_guard.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QWidget>

namespace solvenna::shell {

bool is_zoom_input(const QEvent& event) {
    switch (event.type()) {
        case QEvent::Wheel:
            // Windows delivers a pinch on a precision touchpad this way as well.
            return static_cast<const QWheelEvent&>(event).modifiers().testFlag(Qt::ControlModifier);
        case QEvent::NativeGesture:
            // The web engine uses native gestures for nothing but pinch zoom.
            return true;
        default:
            return false;
    }
}

ZoomGuard::ZoomGuard(QWidget& window) : QObject(&window), window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool ZoomGuard::eventFilter(QObject* watched, QEvent* event) {
    if (!is_zoom_input(*event) || !watched->isWidgetType()) return false;
    return static_cast<QWidget*>(watched)->window() == &window_;
}

}  // namespace solvenna::shell
