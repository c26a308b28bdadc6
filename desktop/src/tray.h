#pragma once

// The tray icon, its menu and their handlers; the setup routine of the window shell.

#include <string_view>

#include "window_shell.h"

namespace solvenna {

inline constexpr std::string_view tray_id = "main-tray";
inline constexpr std::string_view tray_tooltip = "Solvenna — 即死コメントガード";
inline constexpr std::string_view tray_test_event = "solvenna:tray-test";

std::vector<MenuItemDefinition> tray_menu_items();

// Builds and registers the tray icon, then starts the start-up fallback.
OpResult setup_tray(AppHandle& app);

void handle_tray_menu(AppHandle& app, const TrayMenuEvent& event);
void handle_tray_click(AppHandle& app, const TrayIconEvent& event);

}  // namespace solvenna
