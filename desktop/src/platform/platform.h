#pragma once

// What the shell needs from the operating system beyond Qt. One implementation per platform,
// picked by CMake: windows/ (display affinity, icon resource 32512, the native window
// rectangle) and elsewhere a stand-in that records the requested capture state where it can be
// observed (an X11 window property) and loads the embedded PNG icon.

#include <cstdint>
#include <optional>
#include <string>

#include "../app_context.h"
#include "../physical_pixels.h"

class QWindow;

namespace solvenna::platform {

// Excludes `window` from screen capture (true) or lets capture record it (false).
// Returns an empty text on success, else the failure's description.
std::string set_capture_excluded(QWindow& window, bool excluded);

// Whether the platform reads and moves windows in physical pixels of its own (Windows: the
// native window rectangle). Where it does not, the shell converts Qt's logical coordinates
// (physical_pixels.h) and the two functions below only report that.
bool has_native_window_rect();

// The window's outer rectangle in physical pixels. Returns an empty text on success, else the
// failure's description.
std::string native_window_rect(QWindow& window, PhysicalRect& rect);

// Moves the window's outer top-left corner to `position` without changing its size, its place
// among the windows or which window is active. Returns an empty text on success.
std::string move_native_window(QWindow& window, PhysicalPosition position);

// The outer rectangle of a window that is on the screen, in physical pixels, as the window
// system itself has it (X11: the window manager's frame); nullopt where it cannot tell.
std::optional<PhysicalRect> shown_window_rect(QWindow& window);

// Lets the process `process_id` bring its window to the front. Windows refuses that to a program
// in the background unless the program in front allows it, so a second start allows it before
// it asks the running program to show its main window. Returns an empty text on success (and
// where the platform has no such rule), else the failure's description.
std::string allow_set_foreground(std::int64_t process_id);

// The application's default window icon. On failure returns nullopt and puts the reason into
// `error`.
std::optional<IconImage> load_default_window_icon(std::string& error);

}  // namespace solvenna::platform
