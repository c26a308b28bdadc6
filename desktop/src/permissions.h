#pragma once

// Which built-in shell operations a page may invoke.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace solvenna {

struct PermissionGrant {
    std::vector<std::string> windows;  // window labels the grant holds for
    bool own_origin_only = true;       // pages served from the program's own origin only
};

struct PermissionTable {
    // "facility.operation" (for example "event.listen") -> grants
    std::map<std::string, std::vector<PermissionGrant>, std::less<>> allowed;
    std::map<std::string, std::vector<PermissionGrant>, std::less<>> denied;
};

// True when a page in the window `label`, served from the own origin or not, may invoke the
// built-in operation `operation` ("facility.operation").
bool permits(const PermissionTable& table, std::string_view label, bool own_origin,
             std::string_view operation);

// The built-in operations the pages of "main" and "overlay" may invoke, by
// "facility.operation" name, grouped by facility. The one list the shell's bridge and the
// permission table are made from.
const std::vector<std::string>& granted_operations();

// The manifest's table: every granted operation for "main" and "overlay", own origin only;
// nothing denied.
PermissionTable page_permission_table();

}  // namespace solvenna
