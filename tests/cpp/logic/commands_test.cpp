/*
 * Drives `dispatch_command` against FakeApp and checks each command's answer, the exact order of
 * shell calls in the shared log, and the AppState it changes. Argument errors are answered before
 * a handler touches any window. Unknown names come back as nullopt for the shell to handle.
 * Several commands post a task that applies content protection again once the fake clock is moved
 * on with `advance`. The log holds entries such as "overlay.show" and "post_task(80ms)", so one
 * sequence comparison checks both which calls were made and their order.
 */
#include "commands.h"

#include <gtest/gtest.h>

#include <climits>

#include "fake_shell.h"

namespace solvenna {
namespace {

using nlohmann::json;
using testing::FakeApp;
using testing::Log;
using namespace std::chrono_literals;

// Every name passed here must be one of the program's commands. If dispatch gives nullopt, the
// expectation fails and a placeholder failure is returned so the caller's checks fail instead of
// throwing on an empty optional.
CommandAnswer run(FakeApp& app, std::string_view name, const json& args = json::object()) {
    auto answer = dispatch_command(app, name, args);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(CommandAnswer::failure("<not handled>"));
}

struct ArgumentCase {
    std::string command;
    json args;
    std::string error;
};

// Lets gtest print a readable command and argument text for each parameter in failure output.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.command << " " << c.args.dump(); }

class ArgumentErrors : public ::testing::TestWithParam<ArgumentCase> {};

// A rejected command must leave everything untouched: no shell call, `main_shown` still false, and
// `content_protected` still true as on a fresh FakeApp. The message that reads `log.front()` is
// only built when the log is not empty.
TEST_P(ArgumentErrors, AreAnsweredVerbatimWithoutRunningTheHandler) {
    const ArgumentCase& c = GetParam();
    FakeApp app;
    CommandAnswer answer = run(app, c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_TRUE(app.log.empty()) << "the handler touched the shell: " << app.log.front();
    EXPECT_FALSE(app.app_state.main_shown.load());
    EXPECT_TRUE(app.app_state.content_protected.load());
}

// The key named in each error is the first bad or missing one in the order the command reads them.
// For `set_overlay_position`, `x` is read before `y`. Keys are matched case-sensitively, so
// "Enabled" leaves `enabled` missing.
INSTANTIATE_TEST_SUITE_P(
    EachCommandsKeysInOrder, ArgumentErrors,
    ::testing::Values(
        ArgumentCase{"window_ready", json::object(),
                     "invalid args `label` for command `window_ready`: command window_ready "
                     "missing required key label"},
        ArgumentCase{"show_overlay", json::object(),
                     "invalid args `interactive` for command `show_overlay`: command "
                     "show_overlay missing required key interactive"},
        ArgumentCase{"set_overlay_position",
                     {{"x", 1.5}, {"y", 0}},
                     "invalid args `x` for command `set_overlay_position`: invalid type: "
                     "floating point `1.5`, expected i32"},
        ArgumentCase{"set_overlay_position",
                     {{"x", 2147483648LL}, {"y", 0}},
                     "invalid args `x` for command `set_overlay_position`: invalid value: "
                     "integer `2147483648`, expected i32"},
        // Only the first bad argument is reported.
        ArgumentCase{"set_overlay_position",
                     {{"x", "1"}, {"y", nullptr}},
                     "invalid args `x` for command `set_overlay_position`: invalid type: "
                     "string \"1\", expected i32"},
        ArgumentCase{"set_overlay_position",
                     {{"x", 5}},
                     "invalid args `y` for command `set_overlay_position`: command "
                     "set_overlay_position missing required key y"},
        ArgumentCase{"show_overlay",
                     {{"interactive", "true"}},
                     "invalid args `interactive` for command `show_overlay`: invalid type: "
                     "string \"true\", expected a boolean"},
        ArgumentCase{"set_overlay_interactive",
                     {{"interactive", json::array({true})}},
                     "invalid args `interactive` for command `set_overlay_interactive`: invalid "
                     "type: sequence, expected a boolean"},
        ArgumentCase{"set_content_protection",
                     {{"Enabled", false}},
                     "invalid args `enabled` for command `set_content_protection`: command "
                     "set_content_protection missing required key enabled"},
        ArgumentCase{"set_tray_tooltip",
                     {{"text", false}},
                     "invalid args `text` for command `set_tray_tooltip`: invalid type: "
                     "boolean `false`, expected a string"}));

// Names are matched exactly: a different case, a trailing space or an empty name is not a command.
// Each one is left to the shell, and no call is made.
TEST(Dispatch, LeavesUnknownNamesToTheShell) {
    FakeApp app;
    for (std::string_view name : {"foo", "Window_ready", "window_ready ", "", "event.listen"}) {
        EXPECT_FALSE(dispatch_command(app, name, {{"label", "main"}}).has_value()) << name;
    }
    EXPECT_TRUE(app.log.empty());
}

// Keys a command does not read are ignored, and the answer is null.
TEST(Dispatch, IgnoresKeysACommandDoesNotName) {
    FakeApp app;
    CommandAnswer answer = run(app, "set_tray_tooltip", {{"text", "x"}, {"extra", 1}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
}

// From these cases the accepted range is x from -6000 to 12000 and y from -3000 to 6000, both ends
// included. The 32-bit extremes and INT32_MIN + 6000 must be rejected without the check
// overflowing.
TEST(OverlayBounds, AreWellDefinedForEvery32BitValue) {
    struct Case {
        std::int32_t x, y;
        bool inside;
    };
    for (const Case& c : std::initializer_list<Case>{
             {12000, 6000, true},
             {-6000, -3000, true},
             {0, 0, true},
             {12001, 0, false},
             {0, -3001, false},
             {-6001, 0, false},
             {0, 6001, false},
             {INT32_MAX, 0, false},
             {INT32_MIN, 0, false},
             {0, INT32_MAX, false},
             {0, INT32_MIN, false},
             {INT32_MIN + 6000, 0, false},
         }) {
        EXPECT_EQ(overlay_position_in_bounds(c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

// An out-of-range position is refused with "position out of safe bounds" before any window is
// looked up, so the log stays empty either way. An in-range position is answered ok even when
// there is no overlay window. The move is only checked when windows exist.
TEST(SetOverlayPosition, TestsBoundsBeforeLookingForTheWindow) {
    struct Case {
        std::int64_t x, y;
        bool accepted;
    };
    for (bool with_windows : {true, false}) {
        for (const Case& c : std::initializer_list<Case>{{12000, 6000, true},
                                                         {-6000, -3000, true},
                                                         {12001, 0, false},
                                                         {0, -3001, false},
                                                         {-6001, 0, false},
                                                         {2147483647, 0, false},
                                                         {0, -2147483648LL, false}}) {
            FakeApp app(with_windows);
            CommandAnswer answer = run(app, "set_overlay_position", {{"x", c.x}, {"y", c.y}});
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) +
                         (with_windows ? " with windows" : " without windows"));
            if (c.accepted) {
                EXPECT_TRUE(answer.ok);
                EXPECT_EQ(answer.value, nullptr);
                if (with_windows) {
                    EXPECT_EQ(app.win("overlay").position.x, c.x);
                    EXPECT_EQ(app.win("overlay").position.y, c.y);
                }
            } else {
                EXPECT_FALSE(answer.ok);
                EXPECT_EQ(answer.error, "position out of safe bounds");
                EXPECT_TRUE(app.log.empty());
            }
        }
    }
}

// The window's failure text is answered as it is.
TEST(SetOverlayPosition, ReturnsTheMoveFailure) {
    FakeApp app;
    app.win("overlay").failures["set_outer_position"] = "move refused";
    CommandAnswer answer = run(app, "set_overlay_position", {{"x", 10}, {"y", 20}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "move refused");
}

// The corner is answered as a two-element array [x, y], which `set_overlay_position` accepts back
// unchanged. A failed read answers the toolkit's text, and a missing overlay answers "overlay
// window not found".
TEST(GetOverlayPosition, AnswersTheOuterCornerOrTheFailure) {
    FakeApp app;
    app.win("overlay").position = {-1200, 35};
    CommandAnswer answer = run(app, "get_overlay_position");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, json::array({-1200, 35}));

    // The answer fed back to the move puts the window where it was.
    app.win("overlay").position = {0, 0};
    ASSERT_TRUE(
        run(app, "set_overlay_position", {{"x", answer.value[0]}, {"y", answer.value[1]}}).ok);
    EXPECT_EQ(app.win("overlay").position.x, -1200);
    EXPECT_EQ(app.win("overlay").position.y, 35);

    app.win("overlay").failures["outer_position"] = "no frame";
    answer = run(app, "get_overlay_position");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "no frame");

    FakeApp bare(false);
    answer = run(bare, "get_overlay_position");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "overlay window not found");
}

// For "main", the steps run in a fixed order: unminimize, set protection to the current choice,
// show, focus, then post a re-application 250 ms later. The same sequence repeats on a second
// call, and each call posts its own task. When the task runs it applies the choice again, here
// false.
TEST(WindowReady, MainShowsTheMainWindowAndMarksItShown) {
    FakeApp app;
    app.win("main").minimized = true;
    app.app_state.content_protected = false;
    for (int round = 0; round < 2; ++round) {
        app.log.clear();
        ASSERT_TRUE(run(app, "window_ready", {{"label", "main"}}).ok);
        EXPECT_TRUE(app.app_state.main_shown.load());
        EXPECT_EQ(app.log, (Log{"main.unminimize", "main.set_content_protected(false)", "main.show",
                                "main.set_focus", "post_task(250ms)"}));
        app.advance(250ms);
        EXPECT_EQ(app.log.back(), "main.set_content_protected(false)");
    }
    EXPECT_TRUE(app.win("main").visible);
    EXPECT_FALSE(app.win("main").minimized);
    EXPECT_TRUE(app.win("main").focused);
    EXPECT_FALSE(app.win("overlay").visible);
}

// The overlay is only made click-through. It is not shown, `main_shown` stays false, and a refusal
// is still answered ok.
TEST(WindowReady, OverlayOnlyBecomesClickThrough) {
    FakeApp app;
    ASSERT_TRUE(run(app, "window_ready", {{"label", "overlay"}}).ok);
    EXPECT_EQ(app.log, (Log{"overlay.set_ignore_cursor_events(true)"}));
    EXPECT_FALSE(app.win("overlay").visible);
    EXPECT_FALSE(app.app_state.main_shown.load());

    app.log.clear();
    app.win("overlay").failures["set_ignore_cursor_events"] = "refused";
    EXPECT_TRUE(run(app, "window_ready", {{"label", "overlay"}}).ok);
}

// Labels are compared case-sensitively, and any other label is a no-op. Without a main window,
// "main" still sets `main_shown` but posts no task.
TEST(WindowReady, OtherLabelsAndMissingWindowsDoNothing) {
    for (const char* label : {"Main", "", "OVERLAY", "settings"}) {
        FakeApp app;
        CommandAnswer answer = run(app, "window_ready", {{"label", label}});
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, nullptr);
        EXPECT_TRUE(app.log.empty()) << label;
        EXPECT_FALSE(app.app_state.main_shown.load());
    }
    FakeApp bare(false);
    EXPECT_TRUE(run(bare, "window_ready", {{"label", "main"}}).ok);
    EXPECT_TRUE(bare.app_state.main_shown.load());
    EXPECT_TRUE(bare.pending.empty());
}

// Every step is tried even when earlier ones fail: four main calls are logged, the answer is ok,
// and the delayed task is still posted.
TEST(WindowReady, MainIgnoresFailuresOfEveryStep) {
    FakeApp app;
    for (const char* op : {"unminimize", "show", "set_focus", "set_content_protected"}) {
        app.win("main").failures[op] = std::string(op) + " failed";
    }
    CommandAnswer answer = run(app, "window_ready", {{"label", "main"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(app.calls_with("main.").size(), 4u);
    EXPECT_EQ(app.pending.size(), 1u);
}

// Click-through is set to the opposite of `interactive`, protection takes the stored choice, and
// the window is shown but never focused. The re-application is due at exactly 80 ms: nothing runs
// after 79 ms, and it runs on the next millisecond.
TEST(ShowOverlay, SetsClickThroughShowsAndProtectsLater) {
    struct Case {
        bool interactive;
        bool protect;
    };
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
        FakeApp app;
        app.app_state.content_protected = c.protect;
        ASSERT_TRUE(run(app, "show_overlay", {{"interactive", c.interactive}}).ok);
        const std::string p = testing::flag(c.protect);
        EXPECT_EQ(
            app.log,
            (Log{"overlay.set_ignore_cursor_events(" + testing::flag(!c.interactive) + ")",
                 "overlay.set_content_protected(" + p + ")", "overlay.show", "post_task(80ms)"}));
        EXPECT_TRUE(app.win("overlay").visible);
        EXPECT_FALSE(app.win("overlay").focused);
        app.log.clear();
        app.advance(79ms);
        EXPECT_TRUE(app.log.empty());
        app.advance(1ms);
        EXPECT_EQ(app.log, (Log{"overlay.set_content_protected(" + p + ")"}));
    }
}

// A missing overlay makes the command log nothing, not even a posted task, yet it is still
// answered ok.
TEST(ShowOverlay, IgnoresFailuresAndMissingWindow) {
    FakeApp app;
    app.win("overlay").failures["set_ignore_cursor_events"] = "a";
    app.win("overlay").failures["show"] = "b";
    EXPECT_TRUE(run(app, "show_overlay", {{"interactive", true}}).ok);
    EXPECT_EQ(app.pending.size(), 1u);

    FakeApp bare(false);
    EXPECT_TRUE(run(bare, "show_overlay", {{"interactive", true}}).ok);
    EXPECT_TRUE(bare.log.empty());
}

// Click-through is set before hiding. Both failures and a missing window are still answered ok.
TEST(HideOverlay, MakesClickThroughThenHidesIgnoringFailures) {
    FakeApp app;
    app.win("overlay").visible = true;
    ASSERT_TRUE(run(app, "hide_overlay").ok);
    EXPECT_EQ(app.log, (Log{"overlay.set_ignore_cursor_events(true)", "overlay.hide"}));
    EXPECT_FALSE(app.win("overlay").visible);

    app.win("overlay").failures["set_ignore_cursor_events"] = "a";
    app.win("overlay").failures["hide"] = "b";
    EXPECT_TRUE(run(app, "hide_overlay").ok);
    FakeApp bare(false);
    EXPECT_TRUE(run(bare, "hide_overlay").ok);
}

// With true the command acts like `show_overlay` with interactive true. With false it only turns
// click-through on and leaves the overlay visible.
TEST(SetOverlayInteractive, TrueShowsAndProtectsFalseOnlySwitches) {
    FakeApp app;
    ASSERT_TRUE(run(app, "set_overlay_interactive", {{"interactive", true}}).ok);
    EXPECT_EQ(app.log,
              (Log{"overlay.set_ignore_cursor_events(false)", "overlay.set_content_protected(true)",
                   "overlay.show", "post_task(80ms)"}));

    app.log.clear();
    ASSERT_TRUE(run(app, "set_overlay_interactive", {{"interactive", false}}).ok);
    EXPECT_EQ(app.log, (Log{"overlay.set_ignore_cursor_events(true)"}));
    EXPECT_TRUE(app.win("overlay").visible);
    EXPECT_TRUE(app.win("overlay").ignores_cursor);
}

// Only a refused input switch is answered as a failure, and it stops before show and the delayed
// task. A refused show is ignored, and the task is still posted.
TEST(SetOverlayInteractive, ReturnsTheSwitchFailureAndStops) {
    FakeApp app;
    app.win("overlay").failures["set_ignore_cursor_events"] = "cannot switch input";
    CommandAnswer answer = run(app, "set_overlay_interactive", {{"interactive", true}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "cannot switch input");
    EXPECT_FALSE(app.win("overlay").visible);
    EXPECT_TRUE(app.pending.empty());

    FakeApp shows_fail;
    shows_fail.win("overlay").failures["show"] = "x";
    EXPECT_TRUE(run(shows_fail, "set_overlay_interactive", {{"interactive", true}}).ok);
    EXPECT_EQ(shows_fail.pending.size(), 1u);
}

// The choice is stored and applied to main and overlay at once, with no delayed task. A window
// that does not exist is skipped without an entry.
TEST(SetContentProtection, StoresAndAppliesToBothWindowsAtOnce) {
    FakeApp app;
    ASSERT_TRUE(run(app, "set_content_protection", {{"enabled", false}}).ok);
    EXPECT_FALSE(app.app_state.content_protected.load());
    EXPECT_EQ(app.log,
              (Log{"main.set_content_protected(false)", "overlay.set_content_protected(false)"}));
    EXPECT_TRUE(app.pending.empty());

    FakeApp only_overlay(false);
    only_overlay.add_window("overlay");
    ASSERT_TRUE(run(only_overlay, "set_content_protection", {{"enabled", true}}).ok);
    EXPECT_EQ(only_overlay.log, (Log{"overlay.set_content_protected(true)"}));
}

// Before "main-tray" exists the command does nothing and is answered ok. The text is passed on
// unchanged, spaces included. A refused tooltip is still answered ok.
TEST(SetTrayTooltip, ChangesTheTrayOnlyOnceItExists) {
    FakeApp app;
    ASSERT_TRUE(run(app, "set_tray_tooltip", {{"text", "監視中"}}).ok);
    EXPECT_TRUE(app.log.empty());

    TrayDefinition tray;
    tray.id = "main-tray";
    ASSERT_TRUE(app.add_tray(std::move(tray)).ok);
    ASSERT_TRUE(run(app, "set_tray_tooltip", {{"text", "  監視中 — 3件 "}}).ok);
    EXPECT_EQ(app.main_tray()->tooltip, "  監視中 — 3件 ");

    app.main_tray()->failure = "tooltip refused";
    EXPECT_TRUE(run(app, "set_tray_tooltip", {{"text", "x"}}).ok);
}

// The delayed task reads `content_protected` when it runs, not when it was posted. It applies
// protection even to an overlay hidden in the meantime.
TEST(DelayedProtection, AppliesTheCurrentChoiceWhenItRuns) {
    FakeApp app;
    app.app_state.content_protected = false;
    ASSERT_TRUE(run(app, "show_overlay", {{"interactive", false}}).ok);
    ASSERT_TRUE(run(app, "hide_overlay").ok);
    app.app_state.content_protected = true;  // switched on while the request waits
    app.advance(80ms);
    EXPECT_EQ(app.win("overlay").capture_excluded, true);
    EXPECT_FALSE(app.win("overlay").visible);
}

// Shows are not merged: the tasks from 0 ms and 10 ms fall due at 80 ms and 90 ms, and both run
// within the 100 ms.
TEST(DelayedProtection, TwoShowsGiveTwoApplications) {
    FakeApp app;
    ASSERT_TRUE(run(app, "show_overlay", {{"interactive", false}}).ok);
    app.advance(10ms);
    ASSERT_TRUE(run(app, "show_overlay", {{"interactive", false}}).ok);
    app.log.clear();
    app.advance(100ms);
    EXPECT_EQ(app.log,
              (Log{"overlay.set_content_protected(true)", "overlay.set_content_protected(true)"}));
}

// The task looks the overlay up again when it runs, so a window removed in between gets no call.
// When the loop has ended, `post_task` refuses the task and the show is still answered ok.
TEST(DelayedProtection, DropsAWindowGoneAndALoopEnded) {
    FakeApp app;
    ASSERT_TRUE(run(app, "show_overlay", {{"interactive", false}}).ok);
    app.windows.erase("overlay");
    app.log.clear();
    app.advance(80ms);
    EXPECT_TRUE(app.log.empty());

    FakeApp ended;
    ended.loop_ended = true;
    EXPECT_TRUE(run(ended, "show_overlay", {{"interactive", false}}).ok);
    EXPECT_TRUE(ended.pending.empty());
}

}  // namespace
}  // namespace solvenna
