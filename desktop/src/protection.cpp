#include "protection.h"

#include <utility>

namespace solvenna {

void apply_protection_task(AppHandle& app, const std::string& label) {
    ShellWindow* window = app.window(label);
    if (!window) return;
    (void)window->set_content_protected(app.state().content_protected.load());
}

void reapply_protection_later(AppHandle& app, std::string label, std::chrono::milliseconds delay) {
    AppHandle* handle = &app;
    // When the event loop has ended nobody can see the window any more; dropping is right.
    (void)app.post_task(
        delay, [handle, label = std::move(label)] { apply_protection_task(*handle, label); });
}

}  // namespace solvenna
