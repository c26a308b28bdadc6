#pragma once

// TrayIcon over QSystemTrayIcon with its menu.

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <vector>

#include "window_shell.h"

namespace solvenna::shell {

// How a Qt activation reason reads as tray icon events, in order. Qt reports each click once,
// but not at the same moment everywhere: on X11 it acts on the press, on Windows on the release.
// That one report is all the program learns of a click, so every click reads as a released
// button. On X11 Qt also opens the context menu itself on a right press. Of a double click Qt
// reports the second click only as DoubleClick (on X11 in place of the second press; on Windows
// it drops the second release); that click is a click of its own, so a double click reads as
// that click followed by the double-click event.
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
