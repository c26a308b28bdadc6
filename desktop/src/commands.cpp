/*
 * Carries out the program's eight own page commands, and dispatches them by name after decoding
 * each command's arguments through CommandArguments. Handlers reach the windows and the tray
 * through AppHandle by label. All of them except get_overlay_position answer success when their
 * window or tray is absent. window_ready sets the shared main_shown flag, and
 * set_content_protection records the wanted protection in AppState. Showing the overlay pairs
 * show_protected with a delayed reapply_protection_later.
 */
#include "commands.h"

#include <string>
#include <utility>

#include "command_arguments.h"
#include "manifest.h"
#include "protection.h"
#include "tray.h"
#include "window_life_cycle.h"

namespace solvenna {

namespace {

using json = nlohmann::json;

// The main window is marked shown before show_main_window is called. An overlay reporting ready
// becomes click-through. Any other label is ignored and still answers success.
CommandAnswer window_ready(AppHandle& app, const std::string& label) {
    if (label == main_window_label) {
        app.state().main_shown.store(true);
        show_main_window(app);
    } else if (label == overlay_window_label) {
        if (ShellWindow* overlay = app.window(overlay_window_label)) {
            (void)overlay->set_ignore_cursor_events(true);
        }
    }
    return CommandAnswer::success();
}

// A non-interactive overlay ignores cursor events, so clicks pass to the windows beneath it.
// Failure to switch this is dropped. Protection is applied once more after
// overlay_protection_delay.
CommandAnswer show_overlay(AppHandle& app, bool interactive) {
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::success();
    (void)overlay->set_ignore_cursor_events(!interactive);
    show_protected(app, *overlay);
    reapply_protection_later(app, std::string(overlay_window_label), overlay_protection_delay);
    return CommandAnswer::success();
}

// The overlay is made click-through before it is hidden. Both results are dropped, so this always
// answers success.
CommandAnswer hide_overlay(AppHandle& app) {
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::success();
    (void)overlay->set_ignore_cursor_events(true);
    (void)overlay->hide();
    return CommandAnswer::success();
}

// Unlike show_overlay, a failed cursor switch is reported. Turning interactivity off leaves the
// overlay's visibility as it is.
CommandAnswer set_overlay_interactive(AppHandle& app, bool interactive) {
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::success();
    if (OpResult switched = overlay->set_ignore_cursor_events(!interactive); !switched.ok) {
        return CommandAnswer::failure(switched.error);
    }
    if (interactive) {
        show_protected(app, *overlay);
        reapply_protection_later(app, std::string(overlay_window_label), overlay_protection_delay);
    }
    return CommandAnswer::success();
}

CommandAnswer set_content_protection(AppHandle& app, bool enabled) {
    // The wanted state is stored before it is applied, so it is recorded even when a window
    // refuses it.
    app.state().content_protected.store(enabled);
    // The system can refuse the exclusion; the console must then not show protection on while
    // the stream records the window. A refusal for one window still leaves the other to set.
    std::string failures;
    for (std::string_view label : {main_window_label, overlay_window_label}) {
        ShellWindow* window = app.window(label);
        if (!window) continue;
        if (OpResult applied = window->set_content_protected(enabled); !applied.ok) {
            if (!failures.empty()) failures += "; ";
            // Two refusals give "window main: <error>; window overlay: <error>".
            failures += "window " + std::string(label) + ": " + applied.error;
        }
    }
    if (!failures.empty()) return CommandAnswer::failure(std::move(failures));
    return CommandAnswer::success();
}

CommandAnswer set_tray_tooltip(AppHandle& app, const std::string& text) {
    // A missing tray or a refused tooltip still answers success.
    if (TrayIcon* tray = app.tray(tray_id)) {
        (void)tray->set_tooltip(text);
    }
    return CommandAnswer::success();
}

CommandAnswer get_overlay_position(AppHandle& app) {
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::failure("overlay window not found");
    PositionResult position = overlay->outer_position();
    if (!position.ok) return CommandAnswer::failure(position.error);
    // Answers the outer position as a JSON array [x, y].
    return CommandAnswer::success(json::array({position.position.x, position.position.y}));
}

CommandAnswer set_overlay_position(AppHandle& app, std::int32_t x, std::int32_t y) {
    // Bounds are checked before the window lookup, so an out-of-range position fails even when
    // there is no overlay.
    if (!overlay_position_in_bounds(x, y)) {
        return CommandAnswer::failure("position out of safe bounds");
    }
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::success();
    if (OpResult moved = overlay->set_outer_position({x, y}); !moved.ok) {
        return CommandAnswer::failure(moved.error);
    }
    return CommandAnswer::success();
}

}  // namespace

// Example: x = -6000 shifts to 0 and x = 12000 to 18000, both under 18001. x = 12001 gives 18001
// and fails. x = -6001 wraps to 4294967295 and fails. y works the same way with 3000 and 9001, so
// y = 6000 gives 9000 and passes.
bool overlay_position_in_bounds(std::int32_t x, std::int32_t y) {
    // Unsigned wrap-around folds both ends of each range into one comparison; done on
    // uint32_t it is defined for every input, where signed addition would overflow.
    const std::uint32_t shifted_x = static_cast<std::uint32_t>(x) + 6000u;
    const std::uint32_t shifted_y = static_cast<std::uint32_t>(y) + 3000u;
    return shifted_x < 18001u && shifted_y < 9001u;
}

std::optional<CommandAnswer> dispatch_command(AppHandle& app, std::string_view name,
                                              const nlohmann::json& args) {
    CommandArguments in(name, args);
    if (name == "window_ready") {
        auto label = in.text("label");
        if (!label) return CommandAnswer::failure(in.error());
        return window_ready(app, *label);
    }
    if (name == "show_overlay") {
        auto interactive = in.boolean("interactive");
        if (!interactive) return CommandAnswer::failure(in.error());
        return show_overlay(app, *interactive);
    }
    // No arguments are read, so any the page sent are ignored.
    if (name == "hide_overlay") return hide_overlay(app);
    if (name == "set_overlay_interactive") {
        auto interactive = in.boolean("interactive");
        if (!interactive) return CommandAnswer::failure(in.error());
        return set_overlay_interactive(app, *interactive);
    }
    if (name == "set_content_protection") {
        auto enabled = in.boolean("enabled");
        if (!enabled) return CommandAnswer::failure(in.error());
        return set_content_protection(app, *enabled);
    }
    if (name == "set_tray_tooltip") {
        auto text = in.text("text");
        if (!text) return CommandAnswer::failure(in.error());
        return set_tray_tooltip(app, *text);
    }
    if (name == "get_overlay_position") return get_overlay_position(app);
    if (name == "set_overlay_position") {
        auto x = in.i32("x");
        // y is read even when x failed; the reader then gives nothing and the error still names x.
        // Once ok() holds, both optionals are set, so dereferencing them is sound.
        auto y = in.i32("y");
        if (!in.ok()) return CommandAnswer::failure(in.error());
        return set_overlay_position(app, *x, *y);
    }
    // Any other name falls through to nullopt, leaving the answer to the caller.
    return std::nullopt;
}

}  // namespace solvenna
