#include <QWindow>

#include "../platform.h"
#include "win32_platform.h"

namespace solvenna::platform {

std::string set_capture_excluded(QWindow& window, bool excluded) {
    return win32::set_display_affinity(reinterpret_cast<HWND>(window.winId()), excluded);
}

std::optional<IconImage> load_default_window_icon(std::string& error) {
    return win32::load_icon_group(win32::kApplicationIconGroup, error);
}

}  // namespace solvenna::platform
