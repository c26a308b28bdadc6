/*
 * Adapts the shell's platform interface to the Win32 helpers. Each function turns the QWindow's
 * winId into an HWND and passes the helper's error text through, which is empty on success.
 * native_window_rect turns the RECT's edges into an origin plus a size. shown_window_rect reuses
 * it and maps any failure to nullopt.
 */
#include <QWindow>

#include "../platform.h"
#include "win32_platform.h"

namespace solvenna::platform {

std::string set_capture_excluded(QWindow& window, bool excluded) {
    return win32::set_display_affinity(reinterpret_cast<HWND>(window.winId()), excluded);
}

bool has_native_window_rect() { return true; }

std::string native_window_rect(QWindow& window, PhysicalRect& rect) {
    RECT native{};
    std::string error = win32::window_rect(reinterpret_cast<HWND>(window.winId()), native);
    if (!error.empty()) return error;
    // Width and height come from the edge differences. For example, left 100 and right 900 give a
    // width of 800.
    rect = {static_cast<std::int32_t>(native.left), static_cast<std::int32_t>(native.top),
            static_cast<std::int32_t>(native.right - native.left),
            static_cast<std::int32_t>(native.bottom - native.top)};
    return {};
}

std::string move_native_window(QWindow& window, PhysicalPosition position) {
    return win32::move_window(reinterpret_cast<HWND>(window.winId()), position.x, position.y);
}

std::optional<PhysicalRect> shown_window_rect(QWindow& window) {
    PhysicalRect rect;
    if (!native_window_rect(window, rect).empty()) return std::nullopt;
    return rect;
}

std::string allow_set_foreground(std::int64_t process_id) {
    return win32::allow_set_foreground_window(static_cast<DWORD>(process_id));
}

std::optional<IconImage> load_default_window_icon(std::string& error) {
    return win32::load_icon_group(win32::kApplicationIconGroup, error);
}

}  // namespace solvenna::platform
