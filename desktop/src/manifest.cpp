/*
 * Builds the constant application manifest: the version text, the two window definitions and the
 * assembled AppContext. main_window and overlay_window spell out every flag. window_definitions
 * returns them with main first and overlay second. generated_context fills identity, package,
 * build inputs and permissions from constants, and takes the page table and default icon from its
 * caller.
 */
#include "manifest.h"

#include <utility>

#include "permissions.h"

namespace solvenna {

// Example: {0, 1, 1} gives "0.1.1".
std::string SemanticVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

namespace {

// The main window has no x or y, so it has no defined place and is centered. It starts hidden
// (visible = false) and is shown later through show_main_window. It cannot shrink below 540 by
// 520.
WindowDefinition main_window() {
    WindowDefinition w;
    w.label = std::string(main_window_label);
    w.page = "settings.html";
    w.title = "Solvenna";
    w.width = 700;
    w.height = 740;
    w.min_width = 540;
    w.min_height = 520;
    w.centered = true;
    w.visible = false;
    w.focused = true;
    w.focusable = true;
    w.decorations = true;
    w.transparent = false;
    w.shadow = true;
    w.always_on_top = false;
    w.always_on_bottom = false;
    w.skip_taskbar = false;
    w.resizable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.fullscreen = false;
    w.maximized = false;
    w.visible_on_all_workspaces = false;
    w.content_protected = false;
    w.drag_drop_enabled = true;
    w.create_at_start = true;
    w.incognito = false;
    w.use_https_scheme = false;
    return w;
}

// x and y of 40 give the overlay a defined place, which keep_on_screen moves it back to. It is
// undecorated, transparent, on top, left out of the taskbar, not focused when created, and starts
// hidden.
WindowDefinition overlay_window() {
    WindowDefinition w;
    w.label = std::string(overlay_window_label);
    w.page = "overlay.html";
    w.title = "Solvenna Overlay";
    w.width = 390;
    w.height = 340;
    w.x = 40;
    w.y = 40;
    w.centered = false;
    w.visible = false;
    w.focused = false;
    w.focusable = true;
    w.decorations = false;
    w.transparent = true;
    w.shadow = false;
    w.always_on_top = true;
    w.always_on_bottom = false;
    w.skip_taskbar = true;
    w.resizable = false;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.fullscreen = false;
    w.maximized = false;
    w.visible_on_all_workspaces = false;
    w.content_protected = false;
    w.drag_drop_enabled = true;
    w.create_at_start = true;
    w.incognito = false;
    w.use_https_scheme = false;
    return w;
}

}  // namespace

// The definitions are built afresh on each call; keep_on_screen calls this to look a definition up
// by label.
std::vector<WindowDefinition> window_definitions() { return {main_window(), overlay_window()}; }

AppContext generated_context(PageTable pages, std::optional<IconImage> default_icon) {
    // The product and the package share this one version.
    const SemanticVersion version{0, 1, 1};
    AppContext context;
    context.product_name = std::string(product_name);
    context.version = version;
    context.identifier = std::string(application_identifier);
    context.package.name = std::string(product_name);
    context.package.version = version;
    context.package.authors = "Solvenna";
    context.package.description = "TikTok LIVE 即死コメントガード";
    context.package.package_name = "solvenna";
    context.windows = window_definitions();
    context.frontend_dist = "../src";
    context.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.ico"};
    context.default_window_icon = std::move(default_icon);
    context.permissions = page_permission_table();
    // PageTable holds spans, so the copy shares the embedded page data rather than duplicating it.
    context.pages = pages;
    return context;
}

}  // namespace solvenna
