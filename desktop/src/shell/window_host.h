#pragma once

// The top-level widget of one window: a web view filling the window, built from a window
// definition.

#include <QWidget>
#include <functional>

#include "app_context.h"

class QWebEngineView;
class QWebEnginePage;

namespace solvenna::shell {

class WindowHost : public QWidget {
    Q_OBJECT
public:
    // `page` is adopted by the view. The native window is created at once, hidden.
    WindowHost(const WindowDefinition& definition, QWebEnginePage* page);

    QWebEngineView* view() const { return view_; }
    // Puts `page` in the view in place of the page it shows (adopted like the first). The
    // previous page is left to its caller.
    void set_page(QWebEnginePage* page);
    // Lets the page draw while the window is still hidden: the window counts as shown to Qt
    // and the web engine but stays off the screen. Only before the window is first shown.
    void draw_while_hidden();
    // Shows the window on the screen.
    void show_on_screen();
    // Mapped on the screen (not just drawing while hidden).
    bool on_screen() const { return isVisible() && !testAttribute(Qt::WA_DontShowOnScreen); }

    // Asked on every close request; returns true when the close goes ahead.
    void on_close_request(std::function<bool()> handler) { close_handler_ = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void announce_state();

    QWebEngineView* view_;
    bool transparent_;
    bool skip_taskbar_;
    bool always_on_top_;
    std::function<bool()> close_handler_;
};

// The Qt window flags that a window definition asks for.
Qt::WindowFlags window_flags_for(const WindowDefinition& definition);

}  // namespace solvenna::shell
