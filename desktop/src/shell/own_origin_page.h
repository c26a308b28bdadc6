#pragma once

// A web page that stays on the program's own origin.

#include <QWebEnginePage>

namespace solvenna::shell {

class OwnOriginPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    // The program writes no log of its own; page messages stay visible to developer tools.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
};

}  // namespace solvenna::shell
