#pragma once

#include <atomic>

namespace solvenna {

// The only state the shell's own handlers share. Both flags live on the UI thread in
// practice; they are atomic so the start-up fallback's test-and-set is one step.
struct AppState {
    std::atomic<bool> content_protected{true};
    std::atomic<bool> main_shown{false};
};

}  // namespace solvenna
