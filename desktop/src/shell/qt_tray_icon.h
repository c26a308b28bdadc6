#pragma once

// TrayIcon over QSystemTrayIcon with its menu.

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <vector>

#include "window_shell.h"

namespace solvenna::shell {

// How a Qt activation reason reads as tray icon events, in order. On X11 Qt reports a left click
// as Trigger and opens the context menu itself on a right click. Qt swallows the second release
// of a double click and reports DoubleClick in its place; that release is a click of its own, so
// a double click reads as that click followed by the double-click event.
std::vector<TrayIconEvent> tray_events_for(QSystemTrayIcon::ActivationReason reason);

class QtTrayIcon : public TrayIcon {
public:
    // The handlers get `app`, which outlives the tray icon.
    QtTrayIcon(AppHandle& app, TrayDefinition definition);
    ~QtTrayIcon() override;

    OpResult set_tooltip(const std::string& text) override;

private:
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

// A QImage copy of an RGBA icon.
QImage image_from_icon(const IconImage& icon);

}  // namespace solvenna::shell
