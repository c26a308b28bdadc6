#pragma once

// Setting a shown window's capture exclusion once more, a little after it appeared.

#include <chrono>
#include <string>

#include "window_shell.h"

namespace solvenna {

inline constexpr std::chrono::milliseconds main_protection_delay{250};
inline constexpr std::chrono::milliseconds overlay_protection_delay{80};

// Returns at once; after `delay` the UI thread sets the exclusion of the window `label` (looked
// up then). `value` is what the caller read when it showed the window; the task applies the
// value of `content_protected` current when it runs, which equals `value` unless the user
// switched protection in between — then the newer choice wins.
void reapply_protection_later(AppHandle& app, std::string label, bool value,
                              std::chrono::milliseconds delay);

// The task that runs on the UI thread.
void apply_protection_task(AppHandle& app, const std::string& label, bool value);

}  // namespace solvenna
