/*
 * Tests that a ZoomGuard made on a window stops zoom input before it reaches an input widget added
 * to that window later, while plain and Shift wheel events pass. Each event is sent first to the
 * guarded window's child and then to a child of an unguarded window, where every event must arrive
 * exactly once. InputWidget counts the wheel and native gesture events that its event() sees.
 */
#include "zoom_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>
#include <memory>

namespace solvenna::shell {
namespace {

int argc = 1;
char program_name[] = "solvenna_shell_tests";
char* argv[] = {program_name, nullptr};

// Stands in for the web view's input widget: counts what reaches it.
class InputWidget : public QWidget {
public:
    using QWidget::QWidget;
    int received = 0;

protected:
    // Counting before the base handler runs means the count records delivery, not acceptance.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Wheel || event->type() == QEvent::NativeGesture) ++received;
        return QWidget::event(event);
    }
};

std::unique_ptr<QEvent> wheel(Qt::KeyboardModifiers modifiers) {
    // A vertical angleDelta of 120, one usual wheel notch, with no pixel delta.
    return std::make_unique<QWheelEvent>(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120),
                                         Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
}

std::unique_ptr<QEvent> gesture(Qt::NativeGestureType type) {
    return std::make_unique<QNativeGestureEvent>(type, QPointingDevice::primaryPointingDevice(), 2,
                                                 QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), 0.25,
                                                 QPointF());
}

TEST(ZoomGuard, DropsZoomInputForItsWindowOnlyAndLetsOtherInputThrough) {
    QApplication application(argc, argv);
    QWidget window;
    // Made after the guard, as a page made afresh gets a new input widget.
    ZoomGuard guard(window);
    auto* input = new InputWidget(&window);
    QWidget other_window;
    auto* other_input = new InputWidget(&other_window);

    const struct {
        const char* name;
        std::unique_ptr<QEvent> event;
        bool reaches_the_page;
    } cases[] = {
        {"Ctrl + wheel", wheel(Qt::ControlModifier), false},
        {"Ctrl + Shift + wheel", wheel(Qt::ControlModifier | Qt::ShiftModifier), false},
        {"pinch on a touchpad", gesture(Qt::ZoomNativeGesture), false},
        {"smart zoom (double tap with two fingers)", gesture(Qt::SmartZoomNativeGesture), false},
        {"start of a pinch", gesture(Qt::BeginNativeGesture), false},
        {"plain wheel", wheel(Qt::NoModifier), true},
        {"Shift + wheel", wheel(Qt::ShiftModifier), true},
    };
    for (const auto& c : cases) {
        input->received = 0;
        other_input->received = 0;
        // sendEvent delivers at once and leaves ownership with the caller, so the same event
        // object can be sent a second time below.
        QApplication::sendEvent(input, c.event.get());
        EXPECT_EQ(input->received, c.reaches_the_page ? 1 : 0) << c.name;
        QApplication::sendEvent(other_input, c.event.get());
        // The unguarded window gets every case, zoom or not, exactly once.
        EXPECT_EQ(other_input->received, 1) << c.name << " in a window without a guard";
    }
}

}  // namespace
}  // namespace solvenna::shell
