/*
 * Decides how the shell answers each bridge request. route refuses pages not of the program's own
 * origin and parses the arguments as JSON, treating empty text as an empty object. A name
 * containing a dot is a built-in: it is checked against the permission table and handled by
 * builtin, which passes window.* names to window_operation. Any other name goes to the
 * application's command handler. Exceptions become failure answers, and answer_json turns every
 * answer into ok/value or ok/error text.
 */
#include "bridge_router.h"

#include <QByteArray>

#include "command_arguments.h"
#include "window_life_cycle.h"

namespace solvenna::shell {

using nlohmann::json;

namespace {

std::string text(std::string_view view) { return std::string(view); }

std::string not_allowed(std::string_view name) {
    return "Command " + text(name) + " not allowed by ACL";
}

std::string not_found(std::string_view name) { return "Command " + text(name) + " not found"; }

CommandAnswer from(const OpResult& result) {
    return result.ok ? CommandAnswer::success() : CommandAnswer::failure(result.error);
}

}  // namespace

BridgeRouter::BridgeRouter(PermissionTable permissions, std::string app_name,
                           std::string app_version, std::string app_identifier,
                           std::optional<IconImage> default_icon, CommandHandler commands)
    : permissions_(std::move(permissions)),
      app_name_(std::move(app_name)),
      app_version_(std::move(app_version)),
      app_identifier_(std::move(app_identifier)),
      default_icon_(std::move(default_icon)),
      commands_(std::move(commands)) {}

CommandAnswer BridgeRouter::route(BridgeHost& host, const BridgeRequest& request) const {
    // Pages of any other origin get nothing from the shell.
    if (!request.own_origin) return CommandAnswer::failure(not_allowed(request.name));

    json args;
    try {
        // Empty text counts as {}, so a command without arguments needs no payload. Any parse
        // error, such as "{x:1}", ends here with a failure that names the command.
        args = request.args_json.empty() ? json::object() : json::parse(request.args_json);
    } catch (const json::exception&) {
        return CommandAnswer::failure("invalid args for command `" + text(request.name) +
                                      "`: not a JSON value");
    }

    // For example, "window.show" contains a dot and is a built-in, while "greet" has none and goes
    // to the command handler.
    const bool built_in = request.name.find('.') != std::string_view::npos;
    try {
        if (built_in) {
            // own_origin is always true at this point, since foreign pages were turned away above.
            if (!permits(permissions_, request.label, request.own_origin, request.name)) {
                return CommandAnswer::failure(not_allowed(request.name));
            }
            return builtin(host, request.label, request.name, args);
        }
        if (commands_) {
            // A nullopt answer from the handler falls through to the "not found" failure below. An
            // empty handler skips this step.
            if (auto answer = commands_(host.app(), request.name, args)) return *answer;
        }
    } catch (const std::exception& e) {
        // An exception thrown by a built-in or by the handler becomes a failure that carries its
        // message.
        return CommandAnswer::failure(e.what());
    }
    return CommandAnswer::failure(not_found(request.name));
}

CommandAnswer BridgeRouter::builtin(BridgeHost& host, std::string_view label, std::string_view name,
                                    const json& args) const {
    if (name == "event.listen" || name == "event.unlisten") {
        // The page keeps its own listeners; every event reaches every page anyway.
        CommandArguments in(name, args);
        const std::optional<std::string> event = in.text("event");
        if (!event) return CommandAnswer::failure(in.error());
        if (event->empty()) return CommandAnswer::failure("an event name must not be empty");
        return CommandAnswer::success();
    }
    if (name == "event.emit" || name == "event.emit_to") {
        CommandArguments in(name, args);
        // event.emit reads no target. The empty string only fills the optional, so the single
        // in.ok() check covers both reads.
        const std::optional<std::string> target =
            name == "event.emit_to" ? in.text("target") : std::string();
        const std::optional<std::string> event = in.text("event");
        if (!in.ok()) return CommandAnswer::failure(in.error());
        if (event->empty()) return CommandAnswer::failure("an event name must not be empty");
        const json payload = in.optional_value("payload");
        // event.emit goes through the app; event.emit_to goes through the host to the named
        // target.
        if (name == "event.emit") return from(host.app().emit_event(*event, payload));
        return from(host.emit_to(*target, *event, payload));
    }
    if (name == "app.name") return CommandAnswer::success(app_name_);
    if (name == "app.version") return CommandAnswer::success(app_version_);
    if (name == "app.identifier") return CommandAnswer::success(app_identifier_);
    if (name == "app.default_window_icon") {
        // A missing icon is answered as success with null rather than as a failure, so the page
        // can tell "no icon" from an error.
        if (!default_icon_) return CommandAnswer::success(nullptr);
        // The RGBA bytes travel as base64 text; the 16 bytes of a 2×2 icon become 24 characters.
        const QByteArray rgba(reinterpret_cast<const char*>(default_icon_->rgba.data()),
                              qsizetype(default_icon_->rgba.size()));
        return CommandAnswer::success(json{{"width", default_icon_->width},
                                           {"height", default_icon_->height},
                                           {"rgba", rgba.toBase64().toStdString()}});
    }
    // Every other "window." name goes to window_operation, including names it does not know.
    if (name.starts_with("window.")) return window_operation(host, label, name, args);
    return CommandAnswer::failure(not_found(name));
}

CommandAnswer BridgeRouter::window_operation(BridgeHost& host, std::string_view label,
                                             std::string_view name, const json& args) const {
    // Every window operation acts on the page's own window.
    ShellWindow* window = host.app().window(label);
    if (!window) return CommandAnswer::failure("window " + text(label) + " not found");

    CommandArguments in(name, args);
    if (name == "window.show") return from(show_protected(host.app(), *window));
    if (name == "window.hide") return from(window->hide());
    if (name == "window.set_focus") return from(window->set_focus());
    if (name == "window.unminimize") return from(window->unminimize());
    if (name == "window.start_dragging") return from(host.start_dragging(label));
    if (name == "window.set_content_protected" || name == "window.set_ignore_cursor_events") {
        const std::optional<bool> value = in.boolean("value");
        if (!value) return CommandAnswer::failure(in.error());
        // Both commands read the same "value" flag and differ only in which setter is called.
        return from(name == "window.set_content_protected"
                        ? window->set_content_protected(*value)
                        : window->set_ignore_cursor_events(*value));
    }
    if (name == "window.set_position") {
        // Both coordinates are read before in.ok() is checked, and they are dereferenced only
        // after that check.
        const std::optional<std::int32_t> x = in.i32("x");
        const std::optional<std::int32_t> y = in.i32("y");
        if (!in.ok()) return CommandAnswer::failure(in.error());
        return from(window->set_outer_position({*x, *y}));
    }
    if (name == "window.outer_position") {
        PositionResult position = window->outer_position();
        if (!position.ok) return CommandAnswer::failure(position.error);
        return CommandAnswer::success(json{{"x", position.position.x}, {"y", position.position.y}});
    }
    // Names not handled above are offered to the host's window_query; a nullopt answer from it
    // ends in "not found".
    if (auto answer = host.window_query(label, name)) return *answer;
    return CommandAnswer::failure(not_found(name));
}

std::string answer_json(const CommandAnswer& answer) {
    // The dump is compact and sorts keys: success with value 3 becomes {"ok":true,"value":3}, and
    // a failure "x" becomes {"error":"x","ok":false}.
    json out = answer.ok ? json{{"ok", true}, {"value", answer.value}}
                         : json{{"ok", false}, {"error", answer.error}};
    // Invalid UTF-8 in a text must not stop the answer from reaching the page.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace solvenna::shell
