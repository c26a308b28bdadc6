/*
 * Checks the page permission table: which built-in operations are granted, to which window labels,
 * and whether a request from a page of another origin is refused. Each test builds a table, either
 * with page_permission_table() or by hand, and asks permits(table, label, own_origin, operation).
 * The hand-built case shows that a denial for a label outranks a grant for the same label and
 * operation.
 */
#include "permissions.h"

#include <gtest/gtest.h>

#include <set>

namespace solvenna {
namespace {

TEST(Permissions, GrantTheSameOperationsToBothWindowsFromTheOwnOriginOnly) {
    const PermissionTable table = page_permission_table();
    // The generated table denies nothing, so every refusal below comes from a missing grant.
    EXPECT_TRUE(table.denied.empty());
    ASSERT_FALSE(granted_operations().empty());
    for (const std::string& operation : granted_operations()) {
        SCOPED_TRACE(operation);
        EXPECT_TRUE(permits(table, "main", true, operation));
        EXPECT_TRUE(permits(table, "overlay", true, operation));
        EXPECT_FALSE(permits(table, "main", false, operation));
        EXPECT_FALSE(permits(table, "overlay", false, operation));
        // Labels are matched exactly: a different case, an empty label and a longer name each
        // count as another window and get nothing.
        for (const char* label : {"Main", "", "settings", "overlay2"}) {
            EXPECT_FALSE(permits(table, label, true, operation)) << label;
        }
    }
}

TEST(Permissions, CoverWhatThePagesAndTheShellNeed) {
    const PermissionTable table = page_permission_table();
    for (const char* operation :
         {"event.listen", "event.unlisten", "event.emit", "event.emit_to", "window.show",
          "window.hide", "window.set_focus", "window.unminimize", "window.set_content_protected",
          "window.set_ignore_cursor_events", "window.set_position", "window.start_dragging",
          "window.outer_position", "window.is_visible", "app.name", "app.version", "app.identifier",
          "app.default_window_icon"}) {
        EXPECT_TRUE(permits(table, "main", true, operation)) << operation;
    }
    const std::set<std::string> names(granted_operations().begin(), granted_operations().end());
    // A set drops duplicates, so a set smaller than the list means one name appears twice in
    // granted_operations().
    EXPECT_EQ(names.size(), granted_operations().size()) << "an operation is listed twice";
}

TEST(Permissions, RefuseWhatIsNotGranted) {
    const PermissionTable table = page_permission_table();
    for (const char* operation :
         {"window.close", "window.destroy", "window.minimize", "window.maximize",
          "window.toggle_maximize", "window.set_size", "window.set_title",
          "window.set_always_on_top", "window.create", "webview.create", "app.exit", "app.hide",
          "process.exit", "event", "", "Event.listen", "event.listen ", "window_ready",
          "show_overlay"}) {
        // The list includes near misses: a bare prefix, an empty name, a different case, a
        // trailing space, and names such as show_overlay that are not built-in operations.
        EXPECT_FALSE(permits(table, "main", true, operation)) << operation;
        EXPECT_FALSE(permits(table, "overlay", true, operation)) << operation;
    }
}

TEST(Permissions, ADenialOutranksAGrant) {
    PermissionTable table;
    table.allowed["window.show"] = {{{"main"}, true}};
    // Both lists name main for window.show, so only the precedence between them decides the
    // answer.
    table.denied["window.show"] = {{{"main"}, true}};
    EXPECT_FALSE(permits(table, "main", true, "window.show"));

    // Replacing the denial with one for overlay alone leaves main's grant in force.
    table.denied["window.show"] = {{{"overlay"}, true}};
    EXPECT_TRUE(permits(table, "main", true, "window.show"));

    // A grant that does not insist on the own origin serves other origins too.
    table.allowed["window.hide"] = {{{"main"}, false}};
    EXPECT_TRUE(permits(table, "main", false, "window.hide"));
}

}  // namespace
}  // namespace solvenna
