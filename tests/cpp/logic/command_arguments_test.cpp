/*
 * Checks how CommandArguments decodes one key of a command's JSON arguments as text, a boolean or
 * a 32-bit integer. Each getter gives the value or nothing, and it keeps one error that names the
 * key, the command and what was found instead. The `decode` helper maps a Wanted tag to the
 * matching getter, so a single table can drive every type. Other tests show that the first failure
 * blocks all later getters and keeps its error, and that `optional_value` gives null instead of an
 * error.
 */
#include "command_arguments.h"

#include <gtest/gtest.h>

namespace solvenna {
namespace {

using nlohmann::json;

// Picks which typed getter `decode` calls, so one case table can mix all three types.
enum class Wanted { Text, Boolean, I32 };

// Decodes `key` as the wanted type; the decoded value as JSON, or nullopt.
std::optional<json> decode(CommandArguments& in, Wanted wanted, std::string_view key) {
    // Each branch wraps the typed value in JSON so that a single `Case::value` field can be
    // compared for any type. A getter that yields nothing falls through to nullopt.
    switch (wanted) {
        case Wanted::Text:
            if (auto v = in.text(key)) return json(*v);
            break;
        case Wanted::Boolean:
            if (auto v = in.boolean(key)) return json(*v);
            break;
        case Wanted::I32:
            if (auto v = in.i32(key)) return json(*v);
            break;
    }
    // Reached whenever the chosen getter found nothing. The reason is then read from `in.error()`,
    // not from here.
    return std::nullopt;
}

// The table comes in four groups: values that decode, keys that are absent, values of the wrong
// JSON kind ("invalid type") and integers that do not fit i32 ("invalid value"). The i32 limits
// are inclusive: -2147483648 and 2147483647 decode, while 2147483648 is rejected. An unsigned 7
// decodes, but "1e3" is a floating point value and fails even though it is whole.
TEST(CommandArguments, DecodeEachTypeOrNameWhatWasFound) {
    struct Case {
        json args;
        Wanted wanted;
        json value;          // what is decoded when `reason` is empty
        std::string reason;  // the error after "invalid args `k` for command `cmd`: "
    };
    // Shared by every case where the key cannot be found: an empty object, a key that differs only
    // in case ("K"), and arguments that are not an object at all.
    const std::string missing = "command cmd missing required key k";
    const Case cases[] = {
        {{{"k", "監視中 \"x\""}}, Wanted::Text, "監視中 \"x\"", ""},
        {{{"k", ""}}, Wanted::Text, "", ""},
        {{{"k", false}}, Wanted::Boolean, false, ""},
        {{{"k", 2147483647}}, Wanted::I32, 2147483647, ""},
        {{{"k", -2147483648LL}}, Wanted::I32, -2147483648LL, ""},
        {{{"k", 7u}}, Wanted::I32, 7, ""},

        {json::object(), Wanted::Text, {}, missing},
        {{{"K", true}}, Wanted::Boolean, {}, missing},
        // Arguments that are no object at all name no key.
        {json::array({"k"}), Wanted::Text, {}, missing},
        {"k", Wanted::I32, {}, missing},

        {{{"k", nullptr}}, Wanted::Text, {}, "invalid type: null, expected a string"},
        {{{"k", true}}, Wanted::Text, {}, "invalid type: boolean `true`, expected a string"},
        {{{"k", 7}}, Wanted::Text, {}, "invalid type: integer `7`, expected a string"},
        {{{"k", "true"}}, Wanted::Boolean, {}, "invalid type: string \"true\", expected a boolean"},
        {{{"k", 0}}, Wanted::Boolean, {}, "invalid type: integer `0`, expected a boolean"},
        {{{"k", json::array({true})}},
         Wanted::Boolean,
         {},
         "invalid type: sequence, expected a boolean"},
        {{{"k", json::object()}}, Wanted::Boolean, {}, "invalid type: map, expected a boolean"},
        {{{"k", 1.5}}, Wanted::I32, {}, "invalid type: floating point `1.5`, expected i32"},
        {{{"k", json::parse("1e3")}},
         Wanted::I32,
         {},
         "invalid type: floating point `1000.0`, expected i32"},
        {{{"k", "1"}}, Wanted::I32, {}, "invalid type: string \"1\", expected i32"},
        // The quoted text escapes what would break the message, and bytes that are no UTF-8
        // still give an answer.
        {{{"k", "a\"\n"}}, Wanted::I32, {}, "invalid type: string \"a\\\"\\n\", expected i32"},
        {{{"k", std::string("a\xff")}},
         Wanted::I32,
         {},
         "invalid type: string \"a\xEF\xBF\xBD\", expected i32"},
        {{{"k", json::binary({1, 2})}}, Wanted::I32, {}, "invalid type: sequence, expected i32"},

        {{{"k", 2147483648LL}},
         Wanted::I32,
         {},
         "invalid value: integer `2147483648`, expected i32"},
        {{{"k", -2147483649LL}},
         Wanted::I32,
         {},
         "invalid value: integer `-2147483649`, expected i32"},
        {{{"k", 18446744073709551615ULL}},
         Wanted::I32,
         {},
         "invalid value: integer `18446744073709551615`, expected i32"},
    };
    for (const Case& c : cases) {
        // The replace handler keeps `dump` from throwing on the case whose string holds a byte
        // that is not UTF-8, so the trace can still be printed.
        SCOPED_TRACE(c.args.dump(-1, ' ', false, json::error_handler_t::replace));
        // A fresh CommandArguments for each case, because an error once set would block every
        // later getter.
        CommandArguments in("cmd", c.args);
        const std::optional<json> decoded = decode(in, c.wanted, "k");
        if (c.reason.empty()) {
            // On failure, the streamed error shows which decoding went wrong.
            ASSERT_TRUE(decoded.has_value()) << in.error();
            EXPECT_EQ(*decoded, c.value);
            EXPECT_TRUE(in.ok());
            EXPECT_EQ(in.error(), "");
        } else {
            EXPECT_FALSE(decoded.has_value());
            EXPECT_FALSE(in.ok());
            // The whole message is compared: the fixed prefix naming key and command, then the
            // case's reason.
            EXPECT_EQ(in.error(), "invalid args `k` for command `cmd`: " + c.reason);
        }
    }
}

TEST(CommandArguments, TheFirstBadArgumentEndsTheDecoding) {
    // The order of keys in the object does not matter here. Decoding follows the order of the
    // getter calls below, and `x` is read first.
    const json args = {{"x", 1.5}, {"y", "a"}, {"ok", true}};
    CommandArguments in("window.set_position", args);
    // 1.5 is no i32, so this call sets the error that every later call keeps.
    EXPECT_FALSE(in.i32("x").has_value());
    // Later arguments are not decoded at all, good or bad, and the error stays the first one.
    EXPECT_FALSE(in.i32("y").has_value());
    EXPECT_FALSE(in.boolean("ok").has_value());
    EXPECT_FALSE(in.text("absent").has_value());
    EXPECT_EQ(in.error(),
              "invalid args `x` for command `window.set_position`: invalid type: floating point "
              "`1.5`, expected i32");
}

// `optional_value` gives the stored JSON as it is, or null for an absent key. It never sets an
// error, so `ok()` stays true afterwards.
TEST(CommandArguments, AnOptionalValueIsNullWhenAbsentAndNeverAnError) {
    const json args = {{"payload", {{"n", 1}}}};
    CommandArguments in("event.emit", args);
    EXPECT_EQ(in.optional_value("payload"), json({{"n", 1}}));
    EXPECT_TRUE(in.optional_value("missing").is_null());
    EXPECT_TRUE(in.ok());

    // Arguments that are not an object also give null and no error.
    const json not_an_object = json::array({1});
    EXPECT_TRUE(CommandArguments("event.emit", not_an_object).optional_value("payload").is_null());
}

}  // namespace
}  // namespace solvenna
