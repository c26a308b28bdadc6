#pragma once

// The program's own page commands.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "window_shell.h"

namespace solvenna {

// Answers one of the eight own commands; nullopt for any other name (the shell then answers
// "Command <name> not found").
std::optional<CommandAnswer> dispatch_command(AppHandle& app, std::string_view name,
                                              const nlohmann::json& args);

// -6000 <= x <= 12000 and -3000 <= y <= 6000, for every pair of 32-bit values.
bool overlay_position_in_bounds(std::int32_t x, std::int32_t y);

}  // namespace solvenna
