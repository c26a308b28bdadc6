/*
 * Builds a tray icon and its context menu from a TrayDefinition, then forwards menu choices and
 * icon activations to the definition's handlers together with the given AppHandle. tray_events_for
 * turns one Qt activation into the program's click events. image_from_icon turns raw RGBA into a
 * QImage. The menu and icon are owned here, and the connections use icon_ as their context, so
 * they end with it.
 */
#include "qt_tray_icon.h"

#include <QAction>
#include <QPixmap>

namespace solvenna::shell {

std::vector<TrayIconEvent> tray_events_for(QSystemTrayIcon::ActivationReason reason) {
    using Kind = TrayIconEvent::Kind;
    const TrayIconEvent left_release{Kind::Click, MouseButton::Left, MouseButtonState::Up};
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return {left_release};
        case QSystemTrayIcon::Context:
            return {{Kind::Click, MouseButton::Right, MouseButtonState::Up}};
        case QSystemTrayIcon::MiddleClick:
            return {{Kind::Click, MouseButton::Middle, MouseButtonState::Up}};
        case QSystemTrayIcon::DoubleClick:
            // One DoubleClick report yields two events: a left click, then the double click.
            return {left_release, {Kind::DoubleClick, MouseButton::Left, MouseButtonState::Up}};
        case QSystemTrayIcon::Unknown:
            break;
    }
    return {};
}

QImage image_from_icon(const IconImage& icon) {
    // Rejects zero sizes and short buffers: 16x16 needs at least 1024 bytes. Otherwise it returns
    // a null image.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() < std::size_t(icon.width) * icon.height * 4) {
        return {};
    }
    // The QImage only wraps icon.rgba; copy() gives the result its own pixels, so it outlives the
    // icon.
    return QImage(icon.rgba.data(), int(icon.width), int(icon.height), int(icon.width) * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

QtTrayIcon::QtTrayIcon(AppHandle& app, TrayDefinition definition)
    : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
    for (const MenuItemDefinition& item : definition.menu) {
        QAction* action = menu_->addAction(QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        QObject::connect(action, &QAction::triggered, icon_.get(),
                         [&app, handler = definition.on_menu_event, id = item.id] {
                             if (handler) handler(app, TrayMenuEvent{id});
                         });
    }
    icon_->setContextMenu(menu_.get());

    QImage image = definition.icon ? image_from_icon(*definition.icon) : QImage();
    if (image.isNull()) {
        // Qt does not show a tray icon without an image; an empty one keeps it present and
        // clickable while drawing nothing.
        QPixmap blank(32, 32);
        blank.fill(Qt::transparent);
        icon_->setIcon(QIcon(blank));
    } else {
        icon_->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    icon_->setToolTip(QString::fromStdString(definition.tooltip));

    QObject::connect(
        icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
        [this, &app, handler = definition.on_icon_event,
         menu_on_left = definition.menu_on_left_click](QSystemTrayIcon::ActivationReason reason) {
            // With menu_on_left_click, a left trigger also pops the menu at the cursor, and the
            // handler still gets the click.
            if (reason == QSystemTrayIcon::Trigger && menu_on_left) {
                menu_->popup(QCursor::pos());
            }
            if (!handler) return;
            for (const TrayIconEvent& event : tray_events_for(reason)) handler(app, event);
        });
    icon_->show();
}

QtTrayIcon::~QtTrayIcon() {
    icon_->hide();
    // Members go in reverse order of declaration, icon_ before menu_.
    icon_->setContextMenu(nullptr);
}

OpResult QtTrayIcon::set_tooltip(const std::string& text) {
    icon_->setToolTip(QString::fromStdString(text));
    return OpResult::success();
}

}  // namespace solvenna::shell
