#pragma once

// Showing the main window, the start-up fallback and turning a close into hiding.

#include <chrono>

#include "window_shell.h"

namespace solvenna {

inline constexpr std::chrono::milliseconds startup_fallback_delay{2000};

// Un-minimises, shows and focuses "main" (failures dropped), then re-applies the capture
// exclusion later.
void show_main_window(AppHandle& app);

// Every show of a program window goes through here. A window that its definition places is
// first brought back where a screen shows it (on_screen.h); then its capture exclusion is set
// to the current choice just before it appears: capture tools may drop the exclusion across
// hide and show, and the delayed re-application alone would leave the window capturable for
// its first frames. Returns the show's own outcome; the steps before it drop their failures.
OpResult show_protected(AppHandle& app, ShellWindow& window);

// Hides the window on a close request and cancels the close; other events pass.
void handle_close_request(ShellWindow& window, WindowEvent& event);

// Waits 2 seconds (on the UI thread's timer), then runs `startup_fallback_show`.
void startup_fallback_thread(AppHandle& app);

// Shows the main window unless it has been shown as ready already.
void startup_fallback_show(AppHandle& app);

}  // namespace solvenna
