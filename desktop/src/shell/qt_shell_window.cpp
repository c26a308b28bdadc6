#include "qt_shell_window.h"

#include <QWindow>

#include "native_move.h"
#include "platform/platform.h"
#include "qt_screens.h"

namespace solvenna::shell {

QtShellWindow::QtShellWindow(std::string label, WindowHost* host)
    : label_(std::move(label)), host_(host) {}

OpResult QtShellWindow::missing() const {
    return OpResult::failure("the window " + label_ + " no longer exists");
}

OpResult QtShellWindow::show() {
    if (!host_) return missing();
    host_->show_on_screen();
    return OpResult::success();
}

OpResult QtShellWindow::hide() {
    if (!host_) return missing();
    host_->hide();
    return OpResult::success();
}

OpResult QtShellWindow::unminimize() {
    if (!host_) return missing();
    if (host_->windowState() & Qt::WindowMinimized) {
        host_->setWindowState(host_->windowState() & ~Qt::WindowMinimized);
    }
    return OpResult::success();
}

OpResult QtShellWindow::set_focus() {
    if (!host_) return missing();
    host_->raise();
    host_->activateWindow();
    return OpResult::success();
}

OpResult QtShellWindow::set_ignore_cursor_events(bool ignore) {
    if (!host_) return missing();
    QWindow* window = host_->windowHandle();
    if (!window) return OpResult::failure("the window " + label_ + " has no native window");
    // Changing the flag on the native window only, without QWidget::setWindowFlags, keeps the
    // window as it is: no re-creation, no hide. The widget is told the same flags so that Qt
    // does not later restore the old ones.
    Qt::WindowFlags flags = window->flags();
    flags.setFlag(Qt::WindowTransparentForInput, ignore);
    host_->overrideWindowFlags(flags);
    window->setFlags(flags);
    return OpResult::success();
}

bool QtShellWindow::ignores_cursor_events() const {
    return host_ && host_->windowHandle() &&
           host_->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput);
}

OpResult QtShellWindow::set_content_protected(bool excluded_from_capture) {
    if (!host_) return missing();
    QWindow* window = host_->windowHandle();
    if (!window) return OpResult::failure("the window " + label_ + " has no native window");
    std::string error = platform::set_capture_excluded(*window, excluded_from_capture);
    if (!error.empty()) return OpResult::failure(std::move(error));
    return OpResult::success();
}

double QtShellWindow::scale_factor() const {
    if (host_ && host_->windowHandle()) return host_->windowHandle()->devicePixelRatio();
    return 1.0;
}

RectResult QtShellWindow::outer_rect() const {
    if (!host_) return {false, {}, missing().error};
    QWindow* window = host_->windowHandle();
    if (!window) return {false, {}, "the window " + label_ + " has no native window"};
    if (platform::has_native_window_rect()) {
        PhysicalRect rect;
        std::string error = platform::native_window_rect(*window, rect);
        if (!error.empty()) return {false, {}, std::move(error)};
        return {true, rect, {}};
    }
    // Qt's idea of a shown window's place can lag behind the window system's: under a
    // reparenting X11 window manager an overlay shown at 613,411 stayed at 0,0 for Qt. So a
    // window on the screen is read where the window system has it. A hidden window's place is
    // Qt's own: Qt applies the move of a hidden window only when it shows the window.
    if (host_->on_screen()) {
        if (std::optional<PhysicalRect> shown = platform::shown_window_rect(*window)) {
            return {true, *shown, {}};
        }
    }
    return {true, physical_rect_of(*window, host_->frameGeometry()), {}};
}

PositionResult QtShellWindow::outer_position() const {
    RectResult frame = outer_rect();
    if (!frame.ok) return {false, {}, std::move(frame.error)};
    return {true, {frame.rect.x, frame.rect.y}, {}};
}

OpResult QtShellWindow::set_outer_position(PhysicalPosition position) {
    if (!host_) return missing();
    QWindow* window = host_->windowHandle();
    if (!window) return OpResult::failure("the window " + label_ + " has no native window");
    if (platform::has_native_window_rect()) {
        std::string error = platform::move_native_window(*window, position);
        if (!error.empty()) return OpResult::failure(std::move(error));
        // A show may follow in the same call (keep_on_screen), before Qt's queued news of the
        // move reaches the widget.
        adopt_native_geometry(*host_);
        return OpResult::success();
    }
    // QWidget::move places the outer frame of a top-level window.
    host_->move(logical_position_of(*window, position));
    return OpResult::success();
}

}  // namespace solvenna::shell
