#include "window_host.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <cmath>

#include "x11_window_state.h"
#include "zoom_guard.h"

namespace solvenna::shell {

namespace {

int logical(double value) { return int(std::lround(value)); }

}  // namespace

Qt::WindowFlags window_flags_for(const WindowDefinition& definition) {
    // Qt::Tool keeps a window off the taskbar.
    Qt::WindowFlags flags = definition.skip_taskbar ? Qt::Tool : Qt::Window;
    if (!definition.decorations) flags |= Qt::FramelessWindowHint;
    if (!definition.shadow) flags |= Qt::NoDropShadowWindowHint;
    if (definition.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    if (definition.always_on_bottom) flags |= Qt::WindowStaysOnBottomHint;
    if (!definition.focusable) flags |= Qt::WindowDoesNotAcceptFocus;
    if (definition.decorations) {
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
        if (definition.minimizable) flags |= Qt::WindowMinimizeButtonHint;
        if (definition.maximizable && definition.resizable) flags |= Qt::WindowMaximizeButtonHint;
        if (definition.closable) flags |= Qt::WindowCloseButtonHint;
    }
    return flags;
}

WindowHost::WindowHost(const WindowDefinition& definition, QWebEnginePage* page)
    : QWidget(nullptr, window_flags_for(definition)),
      view_(new QWebEngineView(this)),
      transparent_(definition.transparent),
      skip_taskbar_(definition.skip_taskbar),
      always_on_top_(definition.always_on_top) {
    setWindowTitle(QString::fromStdString(definition.title));
    if (!definition.focused) setAttribute(Qt::WA_ShowWithoutActivating);
    if (definition.transparent) {
        // Both the window and the web view must let the desktop show through.
        setAttribute(Qt::WA_TranslucentBackground);
        view_->setAttribute(Qt::WA_TranslucentBackground);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    set_page(page);
    new ZoomGuard(*this);

    const QSize size(logical(definition.width), logical(definition.height));
    if (!definition.resizable) {
        setFixedSize(size);
    } else {
        resize(size);
        setMinimumSize(definition.min_width ? logical(*definition.min_width) : 0,
                       definition.min_height ? logical(*definition.min_height) : 0);
        setMaximumSize(definition.max_width ? logical(*definition.max_width) : QWIDGETSIZE_MAX,
                       definition.max_height ? logical(*definition.max_height) : QWIDGETSIZE_MAX);
    }
    if (definition.x && definition.y) {
        move(logical(*definition.x), logical(*definition.y));
    } else if (definition.centered) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area(QPoint(0, 0), size);
            area.moveCenter(screen->availableGeometry().center());
            move(area.topLeft());
        }
    }
    // The native window exists from creation on, hidden, so its handle can be changed
    // (click-through, capture exclusion) before it is ever shown.
    winId();
}

void WindowHost::set_page(QWebEnginePage* page) {
    if (transparent_) page->setBackgroundColor(Qt::transparent);
    page->setParent(view_);
    view_->setPage(page);
}

void WindowHost::announce_state() {
    if (windowHandle()) announce_window_state(*windowHandle(), skip_taskbar_, always_on_top_);
}

void WindowHost::draw_while_hidden() {
    // A page in a window that was never shown gets no animation frames at all, and the
    // console reports ready from one; without this the main window would only appear
    // through the start-up fallback.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
    announce_state();
}

void WindowHost::show_on_screen() {
    if (testAttribute(Qt::WA_DontShowOnScreen)) {
        hide();
        setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    show();
}

void WindowHost::closeEvent(QCloseEvent* event) {
    if (close_handler_ && !close_handler_()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace solvenna::shell
