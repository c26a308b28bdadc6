#pragma once

// Loads a window's page again when its renderer ends abnormally (a crash, a kill, no memory
// left). Without it the page stays dead: the console stops reading the chat and the overlay
// stops warning, and nothing says so.
//
// The page is made afresh rather than reloaded: after a renderer crash the same page object
// does not reliably get the profile's bridge script again, so a reloaded page could come back
// without its bridge.

#include <QElapsedTimer>
#include <QObject>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>

namespace solvenna::shell {

class WindowHost;

class PageReviver : public QObject {
    Q_OBJECT
public:
    // `make_page` makes a new page for the window with its bridge, as at start-up. The reviver
    // is a child of `host` and watches the page the host's view shows now.
    PageReviver(WindowHost& host, QUrl url, std::function<QWebEnginePage*()> make_page);

private:
    void watch(QWebEnginePage* page);
    void on_terminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void revive();

    WindowHost& host_;
    QUrl url_;
    std::function<QWebEnginePage*()> make_page_;
    QElapsedTimer since_load_;
    int deaths_in_a_row_ = 0;
    bool revival_pending_ = false;
};

}  // namespace solvenna::shell
