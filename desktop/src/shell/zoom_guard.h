#pragma once

// Keeps the pages of one window at their own scale. The web engine turns Ctrl + wheel into page
// zoom and a pinch on the touchpad (a native zoom gesture) into pinch zoom; either shrinks the
// console's layout and cuts the overlay's fixed-size cards.

#include <QObject>

class QEvent;
class QWidget;

namespace solvenna::shell {

// Input that the web engine would turn into a change of the page's scale.
bool is_zoom_input(const QEvent& event);

class ZoomGuard : public QObject {
    Q_OBJECT
public:
    // Watches every event of the application and drops zoom input meant for any widget of
    // `window`. The web view's input widget is made anew with every page the view gets, so
    // watching the application, not one widget, covers each page to come.
    explicit ZoomGuard(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
};

}  // namespace solvenna::shell
