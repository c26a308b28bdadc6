#pragma once

// Decoding the named JSON arguments of a page request, for the program's own commands and the
// shell's built-in operations alike, so both answer a bad argument in the same words.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace solvenna {

// Reads the arguments one key at a time, in the order the command decodes them. The first
// argument that cannot be decoded sets the error; every read after it gives nothing, so no
// later argument is decoded and the error names the first bad one.
class CommandArguments {
public:
    // Both are referred to, not copied: they must outlive the reader.
    CommandArguments(std::string_view command, const nlohmann::json& args);

    std::optional<std::string> text(std::string_view key);
    std::optional<bool> boolean(std::string_view key);
    std::optional<std::int32_t> i32(std::string_view key);
    // A value of any JSON type that may be left out: null when absent; never an error.
    nlohmann::json optional_value(std::string_view key) const;

    bool ok() const { return error_.empty(); }
    // The complete answer text of the first bad argument, as in
    // "invalid args `x` for command `set_overlay_position`: invalid type: null, expected i32".
    const std::string& error() const { return error_; }

private:
    const nlohmann::json* find(std::string_view key);
    void fail(std::string_view key, const std::string& reason);

    std::string_view command_;
    const nlohmann::json& args_;
    std::string error_;
};

}  // namespace solvenna
