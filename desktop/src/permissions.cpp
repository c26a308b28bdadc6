#include "permissions.h"

#include <algorithm>

namespace solvenna {

const std::vector<std::string>& granted_operations() {
    static const std::vector<std::string> operations = {
        // application: identity queries and the default window icon
        "app.name",
        "app.version",
        "app.identifier",
        "app.default_window_icon",
        // events
        "event.listen",
        "event.unlisten",
        "event.emit",
        "event.emit_to",
        // window: read-only queries of the window's state
        "window.scale_factor",
        "window.inner_position",
        "window.outer_position",
        "window.inner_size",
        "window.outer_size",
        "window.is_fullscreen",
        "window.is_minimized",
        "window.is_maximized",
        "window.is_focused",
        "window.is_decorated",
        "window.is_resizable",
        "window.is_visible",
        "window.title",
        // window: the single grants beyond the queries
        "window.show",
        "window.hide",
        "window.set_focus",
        "window.unminimize",
        "window.set_content_protected",
        "window.set_ignore_cursor_events",
        "window.set_position",
        "window.start_dragging",
    };
    return operations;
}

PermissionTable page_permission_table() {
    PermissionTable table;
    const PermissionGrant grant{{"main", "overlay"}, true};
    for (const std::string& operation : granted_operations()) {
        table.allowed[operation] = {grant};
    }
    return table;
}

namespace {

bool grant_matches(const PermissionGrant& grant, std::string_view label, bool own_origin) {
    if (grant.own_origin_only && !own_origin) return false;
    return std::find(grant.windows.begin(), grant.windows.end(), label) != grant.windows.end();
}

bool any_grant_matches(const std::vector<PermissionGrant>& grants, std::string_view label,
                       bool own_origin) {
    return std::any_of(grants.begin(), grants.end(), [&](const PermissionGrant& grant) {
        return grant_matches(grant, label, own_origin);
    });
}

}  // namespace

bool permits(const PermissionTable& table, std::string_view label, bool own_origin,
             std::string_view operation) {
    // A denial outranks a grant; the program's table denies nothing, but a table that does
    // must not be overridden by a broader grant.
    if (auto denied = table.denied.find(operation);
        denied != table.denied.end() && any_grant_matches(denied->second, label, own_origin)) {
        return false;
    }
    auto allowed = table.allowed.find(operation);
    return allowed != table.allowed.end() && any_grant_matches(allowed->second, label, own_origin);
}

}  // namespace solvenna
