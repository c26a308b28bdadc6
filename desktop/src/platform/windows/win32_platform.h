#pragma once

// The Windows side of the platform layer, free of Qt so that it compiles (and is checked) with
// nothing but a Windows toolchain. platform_windows.cpp adapts it to the shell's QWindow.

#include <windows.h>

#include <optional>
#include <string>

#include "../../app_context.h"

namespace solvenna::platform::win32 {

// The group id under which solvenna.rc stores the application icon.
inline constexpr int kApplicationIconGroup = 32512;

// Sets the window's display affinity: WDA_EXCLUDEFROMCAPTURE when `excluded`, else WDA_NONE.
// Returns an empty text on success, else the system's description of the failure.
std::string set_display_affinity(HWND window, bool excluded);

// The window's outer rectangle (GetWindowRect): physical pixels for a program that is aware of
// each monitor's scale, as Qt 6 makes it.
std::string window_rect(HWND window, RECT& rect);

// Moves the window's outer top-left corner to x, y with SetWindowPos, leaving its size, its
// z-order and the activation as they are.
std::string move_window(HWND window, int x, int y);

// AllowSetForegroundWindow for `process_id`: that process may then take the foreground once.
std::string allow_set_foreground_window(DWORD process_id);

// Loads icon group `group` of the running executable at the system's large-icon size
// (SM_CXICON x SM_CYICON, 32 for a metric that is not positive) as RGBA.
std::optional<IconImage> load_icon_group(int group, std::string& error);

// The large-icon size for the given metrics: a metric that is not positive counts as 32.
constexpr int icon_dimension(int metric) { return metric > 0 ? metric : 32; }
static_assert(icon_dimension(0) == 32 && icon_dimension(-1) == 32 && icon_dimension(48) == 48);

}  // namespace solvenna::platform::win32
