#pragma once

// The application manifest as the window shell consumes it: identity, window definitions,
// default window icon, permission table and embedded page table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "page_table.h"
#include "permissions.h"

namespace solvenna {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string text() const;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Sizes and positions in logical pixels.
struct WindowDefinition {
    std::string label;
    std::string page;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height;
    std::optional<double> max_width, max_height;
    std::optional<double> x, y;
    bool centered = false;
    bool visible = true;
    bool focused = true;
    bool focusable = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
    bool create_at_start = true;
    bool incognito = false;
    std::optional<bool> devtools;
    bool use_https_scheme = false;
};

// An RGBA image, 4 bytes a pixel, rows top to bottom.
struct IconImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct AppContext {
    std::string product_name;
    SemanticVersion version;
    std::string identifier;
    PackageInfo package;
    std::vector<WindowDefinition> windows;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::optional<IconImage> default_window_icon;
    PermissionTable permissions;
    PageTable pages;
};

}  // namespace solvenna
