#include "commands.h"

#include <limits>
#include <string>
#include <utility>

#include "manifest.h"
#include "protection.h"
#include "tray.h"
#include "window_life_cycle.h"

namespace solvenna {

namespace {

using json = nlohmann::json;

// What a page sent in place of the wanted type, in the words of the argument errors.
std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::string:
            // The JSON form quotes the text and escapes what would break the message.
            return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "unexpected value";
    }
}

// One argument: its value, or the complete error answer.
template <typename T>
struct Decoded {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

class ArgumentReader {
public:
    ArgumentReader(std::string_view command, const json& args) : command_(command), args_(args) {}

    Decoded<std::string> text(std::string_view key) const {
        const json* v = find(key);
        if (!v) return missing<std::string>(key);
        if (!v->is_string()) return wrong_type<std::string>(key, *v, "a string");
        return {v->get<std::string>(), {}};
    }

    Decoded<bool> boolean(std::string_view key) const {
        const json* v = find(key);
        if (!v) return missing<bool>(key);
        if (!v->is_boolean()) return wrong_type<bool>(key, *v, "a boolean");
        return {v->get<bool>(), {}};
    }

    Decoded<std::int32_t> i32(std::string_view key) const {
        const json* v = find(key);
        if (!v) return missing<std::int32_t>(key);
        if (v->is_number_unsigned()) {
            const auto n = v->get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return out_of_range<std::int32_t>(key, *v);
            }
            return {static_cast<std::int32_t>(n), {}};
        }
        if (v->is_number_integer()) {
            const auto n = v->get<std::int64_t>();
            if (n < std::numeric_limits<std::int32_t>::min() ||
                n > std::numeric_limits<std::int32_t>::max()) {
                return out_of_range<std::int32_t>(key, *v);
            }
            return {static_cast<std::int32_t>(n), {}};
        }
        return wrong_type<std::int32_t>(key, *v, "i32");
    }

private:
    const json* find(std::string_view key) const {
        // Arguments that are not an object name no key at all.
        if (!args_.is_object()) return nullptr;
        auto it = args_.find(key);
        return it == args_.end() ? nullptr : &*it;
    }

    std::string prefix(std::string_view key) const {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
               "`: ";
    }

    template <typename T>
    Decoded<T> missing(std::string_view key) const {
        return {std::nullopt, prefix(key) + "command " + std::string(command_) +
                                  " missing required key " + std::string(key)};
    }

    template <typename T>
    Decoded<T> wrong_type(std::string_view key, const json& v, std::string_view wanted) const {
        return {std::nullopt, prefix(key) + "invalid type: " + describe_found(v) + ", expected " +
                                  std::string(wanted)};
    }

    template <typename T>
    Decoded<T> out_of_range(std::string_view key, const json& v) const {
        return {std::nullopt,
                prefix(key) + "invalid value: " + describe_found(v) + ", expected i32"};
    }

    std::string_view command_;
    const json& args_;
};

CommandAnswer window_ready(AppHandle& app, const std::string& label) {
    const bool protect = app.state().content_protected.load();
    if (label == main_window_label) {
        app.state().main_shown.store(true);
        show_main_window(app, protect);
    } else if (label == overlay_window_label) {
        if (ShellWindow* overlay = app.window(overlay_window_label)) {
            (void)overlay->set_ignore_cursor_events(true);
        }
    }
    return CommandAnswer::success();
}

CommandAnswer show_overlay(AppHandle& app, bool interactive) {
    const bool protect = app.state().content_protected.load();
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::success();
    (void)overlay->set_ignore_cursor_events(!interactive);
    show_protected(app, *overlay);
    reapply_protection_later(app, std::string(overlay_window_label), protect,
                             overlay_protection_delay);
    return CommandAnswer::success();
}

CommandAnswer hide_overlay(AppHandle& app) {
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::success();
    (void)overlay->set_ignore_cursor_events(true);
    (void)overlay->hide();
    return CommandAnswer::success();
}

CommandAnswer set_overlay_interactive(AppHandle& app, bool interactive) {
    const bool protect = app.state().content_protected.load();
    ShellWindow* overlay = app.window(overlay_window_label);
    if (!overlay) return CommandAnswer::success();
    if (OpResult switched = overlay->set_ignore_cursor_events(!interactive); !switched.ok) {
        return CommandAnswer::failure(switched.error);
    }
    if (interactive) {
        show_protected(app, *overlay);
        reapply_protection_later(app, std::string(overlay_window_label), protect,
                                 overlay_protection_delay);
    }
    return CommandAnswer::success();
}

CommandAnswer set_content_protection(AppHandle& app, bool enabled) {
    app.state().content_protected.store(enabled);
    if (ShellWindow* main = app.window(main_window_label)) {
        (void)main->set_content_protected(enabled);
    }
    if (ShellWindow* overlay = app.window(overlay_window_label)) {
        (void)overlay->set_content_protected(enabled);
    }
    return CommandAnswer::success();
}

CommandAnswer set_tray_tooltip(AppHandle& app, const std::string& text) {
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
    return CommandAnswer::success(json::array({position.position.x, position.position.y}));
}

CommandAnswer set_overlay_position(AppHandle& app, std::int32_t x, std::int32_t y) {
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

bool overlay_position_in_bounds(std::int32_t x, std::int32_t y) {
    // Unsigned wrap-around folds both ends of each range into one comparison; done on
    // uint32_t it is defined for every input, where signed addition would overflow.
    const std::uint32_t shifted_x = static_cast<std::uint32_t>(x) + 6000u;
    const std::uint32_t shifted_y = static_cast<std::uint32_t>(y) + 3000u;
    return shifted_x < 18001u && shifted_y < 9001u;
}

std::optional<CommandAnswer> dispatch_command(AppHandle& app, std::string_view name,
                                              const nlohmann::json& args) {
    const ArgumentReader read(name, args);
    if (name == "window_ready") {
        auto label = read.text("label");
        if (!label) return CommandAnswer::failure(label.error);
        return window_ready(app, *label.value);
    }
    if (name == "show_overlay") {
        auto interactive = read.boolean("interactive");
        if (!interactive) return CommandAnswer::failure(interactive.error);
        return show_overlay(app, *interactive.value);
    }
    if (name == "hide_overlay") return hide_overlay(app);
    if (name == "set_overlay_interactive") {
        auto interactive = read.boolean("interactive");
        if (!interactive) return CommandAnswer::failure(interactive.error);
        return set_overlay_interactive(app, *interactive.value);
    }
    if (name == "set_content_protection") {
        auto enabled = read.boolean("enabled");
        if (!enabled) return CommandAnswer::failure(enabled.error);
        return set_content_protection(app, *enabled.value);
    }
    if (name == "set_tray_tooltip") {
        auto text = read.text("text");
        if (!text) return CommandAnswer::failure(text.error);
        return set_tray_tooltip(app, *text.value);
    }
    if (name == "get_overlay_position") return get_overlay_position(app);
    if (name == "set_overlay_position") {
        auto x = read.i32("x");
        if (!x) return CommandAnswer::failure(x.error);
        auto y = read.i32("y");
        if (!y) return CommandAnswer::failure(y.error);
        return set_overlay_position(app, *x.value, *y.value);
    }
    return std::nullopt;
}

}  // namespace solvenna
