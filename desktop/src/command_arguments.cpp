/*
 * Decodes the named JSON arguments of a page request into typed values, one key at a time, and
 * keeps only the first failure as the complete answer text. Each typed reader goes through find.
 * find gives nothing once an error is set, and fails for a missing key or for arguments that are
 * not an object. A wrong type or an out-of-range integer then goes through fail, which never
 * overwrites an earlier error. describe_found words the value the page sent. optional_value stands
 * apart: it never reads or sets the error state.
 */
#include "command_arguments.h"

#include <limits>

namespace solvenna {

using nlohmann::json;

namespace {

// What a page sent in place of the wanted type, in the words of the argument errors.
std::string describe_found(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::string:
            // The JSON form quotes the text and escapes what would break the message; a text
            // that is not UTF-8 must still give an answer rather than an exception.
            return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
        // Arrays and binary values are both reported as a sequence, and objects as a map.
        case json::value_t::array:
        case json::value_t::binary:
            return "sequence";
        case json::value_t::object:
            return "map";
        case json::value_t::discarded:
            break;
    }
    return "unexpected value";
}

}  // namespace

// Only a view and a reference are stored, so the caller's command name and JSON must stay alive
// while the reader is used.
CommandArguments::CommandArguments(std::string_view command, const json& args)
    : command_(command), args_(args) {}

// A nullopt from any typed reader always means an error is now set, by this call or an earlier
// one, so callers test the optional and then read error().
std::optional<std::string> CommandArguments::text(std::string_view key) {
    const json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) {
        fail(key, "invalid type: " + describe_found(*value) + ", expected a string");
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<bool> CommandArguments::boolean(std::string_view key) {
    const json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) {
        fail(key, "invalid type: " + describe_found(*value) + ", expected a boolean");
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::int32_t> CommandArguments::i32(std::string_view key) {
    const json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_number_integer()) {  // true for unsigned numbers too
        fail(key, "invalid type: " + describe_found(*value) + ", expected i32");
        return std::nullopt;
    }
    using limits = std::numeric_limits<std::int32_t>;
    // Unsigned values are checked apart because reading one above the int64 range as int64 would
    // give a wrong sign. Example: 3000000000 exceeds 2147483647 and fails; -2147483649 is below
    // the minimum and fails.
    const bool in_range = value->is_number_unsigned()
                              ? value->get<std::uint64_t>() <= std::uint64_t(limits::max())
                              : value->get<std::int64_t>() >= limits::min() &&
                                    value->get<std::int64_t>() <= limits::max();
    if (!in_range) {
        fail(key, "invalid value: " + describe_found(*value) + ", expected i32");
        return std::nullopt;
    }
    // The value is known to lie in the i32 range here, so reading it as int64 and narrowing loses
    // nothing.
    return static_cast<std::int32_t>(value->get<std::int64_t>());
}

// Returns a copy. An explicit JSON null, a missing key and arguments that are not an object all
// give the same null.
json CommandArguments::optional_value(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? json(nullptr) : *it;
}

const json* CommandArguments::find(std::string_view key) {
    if (!ok()) return nullptr;
    // Arguments that are not an object name no key at all.
    if (args_.is_object()) {
        auto it = args_.find(key);
        if (it != args_.end()) return &*it;
    }
    // A key that is present but null is found here and fails later as a type error, not as a
    // missing key.
    fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    return nullptr;
}

void CommandArguments::fail(std::string_view key, const std::string& reason) {
    // Keeping the first error is what lets a command read several keys and still report the
    // earliest bad one.
    if (!ok()) return;
    error_ = "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
             "`: " + reason;
}

}  // namespace solvenna
