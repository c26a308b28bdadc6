#include "protection.h"

#include <utility>

namespace solvenna {

void apply_protection_task(AppHandle& app, const std::string& label, bool /*value*/) {
    ShellWindow* window = app.window(label);
    if (!window) return;
    // The value read at show time may be stale by now; a window must never become capturable
    // after protection was switched on, so the stored choice decides.
    (void)window->set_content_protected(app.state().content_protected.load());
}

void reapply_protection_later(AppHandle& app, std::string label, bool value,
                              std::chrono::milliseconds delay) {
    AppHandle* handle = &app;
    // When the event loop has ended nobody can see the window any more; dropping is right.
    (void)app.post_task(delay, [handle, label = std::move(label), value] {
        apply_protection_task(*handle, label, value);
    });
}

}  // namespace solvenna
