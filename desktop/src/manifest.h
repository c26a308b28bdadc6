#pragma once

// The application manifest: identity, window definitions, build inputs, permission table and
// the page table handed in by start-up.

#include <optional>
#include <string_view>
#include <vector>

#include "app_context.h"

namespace solvenna {

inline constexpr std::string_view product_name = "Solvenna";
inline constexpr std::string_view application_identifier = "jp.solvenna.solvenna";
inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view overlay_window_label = "overlay";

std::vector<WindowDefinition> window_definitions();

// Every value is a constant; `pages` and `default_icon` are taken over as they are.
AppContext generated_context(PageTable pages, std::optional<IconImage> default_icon);

}  // namespace solvenna
