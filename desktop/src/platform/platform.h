#pragma once

// What the shell needs from the operating system beyond Qt. One implementation per platform,
// picked by CMake: windows/ (display affinity, icon resource 32512) and elsewhere a stand-in
// that records the requested capture state where it can be observed (an X11 window property)
// and loads the embedded PNG icon.

#include <optional>
#include <string>

#include "../app_context.h"

class QWindow;

namespace solvenna::platform {

// Excludes `window` from screen capture (true) or lets capture record it (false).
// Returns an empty text on success, else the failure's description.
std::string set_capture_excluded(QWindow& window, bool excluded);

// The application's default window icon. On failure returns nullopt and puts the reason into
// `error`.
std::optional<IconImage> load_default_window_icon(std::string& error);

}  // namespace solvenna::platform
