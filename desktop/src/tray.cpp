/*
 * Builds the tray icon with a three-item menu and routes its events. "open" and a left-button
 * release on the icon show the main window, "test" emits tray_test_event, and "quit" ends the loop
 * with status 0. The start-up fallback is scheduled only after the tray was added.
 */
#include "tray.h"

#include "window_life_cycle.h"

namespace solvenna {

std::vector<MenuItemDefinition> tray_menu_items() {
    return {
        {"open", "設定を開く", true},
        {"test", "テスト通知を出す", true},
        {"quit", "Solvenna を終了", true},
    };
}

OpResult setup_tray(AppHandle& app) {
    TrayDefinition tray;
    tray.id = std::string(tray_id);
    tray.tooltip = std::string(tray_tooltip);
    tray.menu = tray_menu_items();
    tray.menu_on_left_click = false;
    tray.icon = app.default_window_icon();
    tray.on_icon_event = &handle_tray_click;
    tray.on_menu_event = &handle_tray_menu;
    // On failure the result is returned as is, and no fallback is scheduled.
    if (OpResult added = app.add_tray(std::move(tray)); !added.ok) return added;
    startup_fallback_thread(app);
    return OpResult::success();
}

void handle_tray_menu(AppHandle& app, const TrayMenuEvent& event) {
    if (event.id == "open") {
        // Deliberately leaves `main_shown` alone: the fallback may still show the window.
        show_main_window(app);
    } else if (event.id == "test") {
        (void)app.emit_event(tray_test_event, nullptr);
    } else if (event.id == "quit") {
        app.exit(0);
    }
}

void handle_tray_click(AppHandle& app, const TrayIconEvent& event) {
    // Only the left button's release counts, so a press or another button does nothing.
    if (event.kind == TrayIconEvent::Kind::Click && event.button == MouseButton::Left &&
        event.button_state == MouseButtonState::Up) {
        show_main_window(app);
    }
}

}  // namespace solvenna
