/*
 * Shows windows with the capture exclusion set and turns closes into hiding. Both the main
 * window's show and the fallback go through show_protected.
 */
#include "window_life_cycle.h"

#include "manifest.h"
#include "on_screen.h"
#include "protection.h"

namespace solvenna {

OpResult show_protected(AppHandle& app, ShellWindow& window) {
    keep_on_screen(app, window);
    (void)window.set_content_protected(app.state().content_protected.load());
    return window.show();
}

void show_main_window(AppHandle& app) {
    ShellWindow* window = app.window(main_window_label);
    if (!window) return;
    (void)window->unminimize();
    show_protected(app, *window);
    (void)window->set_focus();
    reapply_protection_later(app, std::string(main_window_label), main_protection_delay);
}

void handle_close_request(ShellWindow& window, WindowEvent& event) {
    if (event.kind() != WindowEvent::Kind::CloseRequested) return;
    (void)window.hide();
    // The window stays alive, only hidden, so "open" can show it again.
    event.prevent_close();
}

void startup_fallback_show(AppHandle& app) {
    AppState& state = app.state();
    // exchange sets the flag and returns its old value in one step, so the fallback shows nothing
    // once main_shown was set.
    if (state.main_shown.exchange(true)) return;
    show_main_window(app);
}

void startup_fallback_thread(AppHandle& app) {
    AppHandle* handle = &app;
    // When the loop has already ended there is nothing left to show.
    (void)app.post_task(startup_fallback_delay, [handle] { startup_fallback_show(*handle); });
}

}  // namespace solvenna
