#pragma once

// Setting a shown window's capture exclusion once more, a little after it appeared.

#include <chrono>
#include <string>

#include "window_shell.h"

namespace solvenna {

inline constexpr std::chrono::milliseconds main_protection_delay{250};
inline constexpr std::chrono::milliseconds overlay_protection_delay{80};

// Returns at once; after `delay` the UI thread sets the exclusion of the window `label` (looked
// up then) to the value of `content_protected` current when it runs: a user who switched
// protection on while the request waited must not get a capturable window back.
void reapply_protection_later(AppHandle& app, std::string label, std::chrono::milliseconds delay);

// The task that runs on the UI thread.
void apply_protection_task(AppHandle& app, const std::string& label);

}  // namespace solvenna
