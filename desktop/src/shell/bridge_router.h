#pragma once

// Decides and carries out what a page asks through the shell bridge: the program's own
// commands go to the registered command handler, built-in operations ("facility.operation")
// are checked against the manifest's permission table and then run here.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "window_shell.h"

namespace solvenna::shell {

// What the router needs of the running shell beyond the seam.
class BridgeHost {
public:
    virtual ~BridgeHost() = default;
    virtual AppHandle& app() = 0;
    // Delivers the event to the pages of the window `target` only.
    virtual OpResult emit_to(std::string_view target, std::string_view event,
                             const nlohmann::json& payload) = 0;
    // A read-only window query ("window.title", "window.inner_size", …) about the window
    // `label`; nullopt when the shell offers no such query.
    virtual std::optional<CommandAnswer> window_query(std::string_view label,
                                                      std::string_view operation) = 0;
    // A system move of the window `label`, driven by the mouse button held down now.
    virtual OpResult start_dragging(std::string_view label) = 0;
};

// One request as the page sent it.
struct BridgeRequest {
    std::string_view label;   // the page's window
    bool own_origin = false;  // the page is served from the program's own origin
    std::string_view name;
    std::string_view args_json;  // the arguments as JSON text
};

class BridgeRouter {
public:
    BridgeRouter(PermissionTable permissions, std::string app_name, std::string app_version,
                 std::string app_identifier, std::optional<IconImage> default_icon,
                 CommandHandler commands);

    CommandAnswer route(BridgeHost& host, const BridgeRequest& request) const;

private:
    CommandAnswer builtin(BridgeHost& host, std::string_view label, std::string_view name,
                          const nlohmann::json& args) const;
    CommandAnswer window_operation(BridgeHost& host, std::string_view label, std::string_view name,
                                   const nlohmann::json& args) const;

    PermissionTable permissions_;
    std::string app_name_;
    std::string app_version_;
    std::string app_identifier_;
    std::optional<IconImage> default_icon_;
    CommandHandler commands_;
};

// The JSON text the bridge shim reads: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
std::string answer_json(const CommandAnswer& answer);

}  // namespace solvenna::shell
