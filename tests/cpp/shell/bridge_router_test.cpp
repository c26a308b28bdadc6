/*
 * Exercises BridgeRouter, which takes a page's request (window label, own-origin flag, command
 * name and JSON argument text) and either runs a built-in operation that a PermissionTable permits
 * or passes it to the program's own command handler. FakeHost stands in for both the application
 * handle and the bridge host, and RecordingWindow logs each window call, so the tests can see what
 * reached the shell and in which order. answer_json is checked for the reply that goes back to the
 * page's shim.
 */
#include "bridge_router.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace solvenna::shell {
namespace {

using nlohmann::json;

// Logs each state-changing call by name and keeps a movable position; outer_rect reports a 390 by
// 340 box at that position.
class RecordingWindow : public ShellWindow {
public:
    explicit RecordingWindow(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    OpResult show() override { return record("show"); }
    OpResult hide() override { return record("hide"); }
    OpResult unminimize() override { return record("unminimize"); }
    OpResult set_focus() override { return record("set_focus"); }
    OpResult set_ignore_cursor_events(bool ignore) override {
        return record(ignore ? "ignore_cursor:true" : "ignore_cursor:false");
    }
    OpResult set_content_protected(bool excluded) override {
        return record(excluded ? "protected:true" : "protected:false");
    }
    PositionResult outer_position() const override { return {true, position, {}}; }
    RectResult outer_rect() const override {
        return {true, {position.x, position.y, 390, 340}, {}};
    }
    OpResult set_outer_position(PhysicalPosition p) override {
        position = p;
        return record("move");
    }

    std::vector<std::string> calls;
    PhysicalPosition position{40, 40};

private:
    // Every recorded call succeeds, so any failure in these tests comes from the router.
    OpResult record(std::string call) {
        calls.push_back(std::move(call));
        return OpResult::success();
    }
    std::string label_;
};

struct Emitted {
    std::string target;  // empty: every page
    std::string event;
    json payload;
};

// Acts as both AppHandle and BridgeHost, so app() returns the object itself and window calls,
// emits and drags all land in its public fields.
class FakeHost : public AppHandle, public BridgeHost {
public:
    FakeHost() {
        // Only main and overlay exist; window() returns null for any other label.
        windows.emplace("main", RecordingWindow("main"));
        windows.emplace("overlay", RecordingWindow("overlay"));
    }
    AppState& state() override { return app_state; }
    ShellWindow* window(std::string_view label) override {
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : &it->second;
    }
    TrayIcon* tray(std::string_view) override { return nullptr; }
    OpResult add_tray(TrayDefinition) override { return OpResult::success(); }
    std::optional<IconImage> default_window_icon() const override { return std::nullopt; }
    std::vector<ScreenArea> screens() const override { return {}; }
    OpResult emit_event(std::string_view event, const json& payload) override {
        // A broadcast is stored with an empty target, which tells it apart from emit_to.
        emitted.push_back({"", std::string(event), payload});
        return OpResult::success();
    }
    // Accepts every task but never runs it.
    bool post_task(std::chrono::milliseconds, std::function<void()>) override { return true; }
    void exit(int) override {}

    AppHandle& app() override { return *this; }
    OpResult emit_to(std::string_view target, std::string_view event,
                     const json& payload) override {
        emitted.push_back({std::string(target), std::string(event), payload});
        return OpResult::success();
    }
    std::optional<CommandAnswer> window_query(std::string_view label,
                                              std::string_view operation) override {
        // Only window.title is answered here, with a text built from the label.
        if (operation == "window.title")
            return CommandAnswer::success("title of " + std::string(label));
        return std::nullopt;
    }
    OpResult start_dragging(std::string_view label) override {
        dragged.emplace_back(label);
        return OpResult::success();
    }

    AppState app_state;
    std::map<std::string, RecordingWindow> windows;
    std::vector<Emitted> emitted;
    std::vector<std::string> dragged;
};

// Grants each named operation to both windows, for requests from their own origin only.
PermissionTable granted(std::initializer_list<const char*> operations) {
    PermissionTable table;
    for (const char* operation : operations) {
        table.allowed[operation] = {PermissionGrant{{"main", "overlay"}, true}};
    }
    return table;
}

struct OwnCall {
    std::string name;
    json args;
};

class BridgeRouterTest : public ::testing::Test {
protected:
    // The router gets the table, the name, version and identifier it answers with, and a handler
    // that records each own call: show_overlay succeeds, get_overlay_position fails, and any other
    // name gets no answer.
    BridgeRouterTest()
        : router(granted({"event.listen", "event.unlisten", "event.emit", "event.emit_to",
                          "window.show", "window.set_position", "window.start_dragging",
                          "window.title", "app.name", "app.version", "app.identifier"}),
                 "Solvenna", "0.1.1", "jp.example.solvenna", std::nullopt,
                 [this](AppHandle&, std::string_view name,
                        const json& args) -> std::optional<CommandAnswer> {
                     own_calls.push_back({std::string(name), args});
                     if (name == "show_overlay") return CommandAnswer::success();
                     if (name == "get_overlay_position")
                         return CommandAnswer::failure("overlay window not found");
                     return std::nullopt;
                 }) {}

    CommandAnswer route(std::string_view label, std::string_view name, std::string_view args,
                        bool own_origin = true) {
        return router.route(host, {label, own_origin, name, args});
    }

    FakeHost host;
    std::vector<OwnCall> own_calls;
    BridgeRouter router;
};

TEST_F(BridgeRouterTest, OwnCommandsGoToTheHandlerWithTheirArgumentsUnchanged) {
    // 2147483648 is one past the largest 32-bit signed integer, and 1.5 is a float; both must
    // reach the handler as they were written.
    EXPECT_TRUE(
        route("overlay", "show_overlay", R"({"interactive":true,"x":1.5,"y":2147483648})").ok);
    ASSERT_EQ(own_calls.size(), 1u);
    EXPECT_EQ(own_calls[0].name, "show_overlay");
    // The handler must still tell integers from floating point numbers.
    EXPECT_TRUE(own_calls[0].args["x"].is_number_float());
    EXPECT_TRUE(own_calls[0].args["y"].is_number_integer());

    const CommandAnswer failed = route("main", "get_overlay_position", "{}");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "overlay window not found");
}

TEST_F(BridgeRouterTest, RefusalsCarryTheirTexts) {
    struct Case {
        const char* label;
        const char* name;
        bool own_origin;
        const char* error;
    } cases[] = {
        {"main", "foo", true, "Command foo not found"},
        {"main", "window.close", true, "Command window.close not allowed by ACL"},
        {"overlay", "window.set_always_on_top", true,
         "Command window.set_always_on_top not allowed by ACL"},
        {"main", "app.exit", true, "Command app.exit not allowed by ACL"},
        // a window of any other label gets no built-in operation at all
        {"settings", "event.emit", true, "Command event.emit not allowed by ACL"},
        // a page of another origin gets nothing, own commands included
        {"main", "show_overlay", false, "Command show_overlay not allowed by ACL"},
        {"main", "event.listen", false, "Command event.listen not allowed by ACL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.name);
        // Every case sends the same arguments, so only the label, the name and the origin differ.
        const CommandAnswer answer = route(c.label, c.name, R"({"event":"x"})", c.own_origin);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
    }
    // The one own call expected afterwards is foo, which the handler declines with no answer and
    // which the router then reports as not found; show_overlay from another origin never reaches
    // the handler.
    EXPECT_TRUE(host.emitted.empty());
    // Own commands are never looked up in the permission table, only refused for origin.
    EXPECT_EQ(own_calls.size(), 1u);
}

TEST_F(BridgeRouterTest, EventsReachTheShellInOrder) {
    // event.listen emits nothing, so three of the four calls reach the host.
    EXPECT_TRUE(route("main", "event.listen", R"({"event":"solvenna:alert"})").ok);
    EXPECT_TRUE(route("main", "event.emit", R"({"event":"solvenna:alert","payload":{"n":1}})").ok);
    EXPECT_TRUE(route("overlay", "event.emit", R"({"event":"solvenna:edit-mode"})").ok);
    EXPECT_TRUE(route("main", "event.emit_to",
                      R"({"target":"overlay","event":"solvenna:alert","payload":[2]})")
                    .ok);
    ASSERT_EQ(host.emitted.size(), 3u);
    EXPECT_EQ(host.emitted[0].event, "solvenna:alert");
    EXPECT_EQ(host.emitted[0].payload, json({{"n", 1}}));
    EXPECT_EQ(host.emitted[0].target, "");
    EXPECT_EQ(host.emitted[1].event, "solvenna:edit-mode");
    // An emit without a payload reaches the host as JSON null.
    EXPECT_TRUE(host.emitted[1].payload.is_null());
    EXPECT_EQ(host.emitted[2].target, "overlay");
    EXPECT_EQ(host.emitted[2].payload, json::array({2}));
}

TEST_F(BridgeRouterTest, BadArgumentsOfBuiltInOperationsAreNamed) {
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    } cases[] = {
        {"event.emit", "{}",
         "invalid args `event` for command `event.emit`: command event.emit missing required key "
         "event"},
        {"event.emit", R"({"event":7})",
         "invalid args `event` for command `event.emit`: invalid type: integer `7`, expected a "
         "string"},
        {"event.listen", R"({"event":""})", "an event name must not be empty"},
        {"window.set_position", R"({"x":1.5,"y":"a"})",
         "invalid args `x` for command `window.set_position`: invalid type: floating point `1.5`, "
         "expected i32"},
        {"window.set_position", R"({"x":0,"y":-2147483649})",
         "invalid args `y` for command `window.set_position`: invalid value: integer "
         "`-2147483649`, expected i32"},
        {"window.set_position", "not json",
         "invalid args for command `window.set_position`: not a JSON value"},
    };
    // Errors name the key and the command: 1.5 is refused as an i32 before y is looked at,
    // -2147483649 is one below the i32 minimum, and text that is not JSON names no key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandAnswer answer = route("main", c.name, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
    }
    // No case reached a window or emitted, so arguments are checked before anything is done.
    EXPECT_TRUE(host.windows.at("main").calls.empty());
    EXPECT_TRUE(host.emitted.empty());
}

TEST_F(BridgeRouterTest, WindowOperationsActOnThePagesOwnWindow) {
    EXPECT_TRUE(route("overlay", "window.show", "{}").ok);
    EXPECT_TRUE(route("main", "window.set_position", R"({"x":-6000,"y":3000})").ok);
    EXPECT_TRUE(route("overlay", "window.start_dragging", "{}").ok);
    const CommandAnswer title = route("main", "window.title", "{}");

    // A page's own show goes the way of every show: capture exclusion first.
    EXPECT_EQ(host.windows.at("overlay").calls,
              (std::vector<std::string>{"protected:true", "show"}));
    // main was only moved; coordinates far off any screen are passed through as given.
    EXPECT_EQ(host.windows.at("main").calls, std::vector<std::string>{"move"});
    EXPECT_EQ(host.windows.at("main").position.x, -6000);
    EXPECT_EQ(host.windows.at("main").position.y, 3000);
    EXPECT_EQ(host.dragged, std::vector<std::string>{"overlay"});
    // window.title is answered through the host's window_query with the requesting page's label.
    EXPECT_EQ(title.value, "title of main");
}

TEST_F(BridgeRouterTest, ApplicationQueriesAnswerTheIdentity) {
    // The identity answers are the strings given to the router's constructor.
    EXPECT_EQ(route("main", "app.name", "{}").value, "Solvenna");
    EXPECT_EQ(route("overlay", "app.version", "{}").value, "0.1.1");
    EXPECT_EQ(route("main", "app.identifier", "{}").value, "jp.example.solvenna");
}

TEST(AnswerJson, CarriesValueOrErrorForTheShim) {
    // A success without a value carries null, and a failure carries error in place of value.
    EXPECT_EQ(json::parse(answer_json(CommandAnswer::success(json::array({40, 40})))),
              json({{"ok", true}, {"value", {40, 40}}}));
    EXPECT_EQ(json::parse(answer_json(CommandAnswer::success())),
              json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(json::parse(answer_json(CommandAnswer::failure("position out of safe bounds"))),
              json({{"ok", false}, {"error", "position out of safe bounds"}}));
}

}  // namespace
}  // namespace solvenna::shell
