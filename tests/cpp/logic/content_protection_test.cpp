// Windows can refuse a window's exclusion from capture (SetWindowDisplayAffinity). The switch in
// the console must hear of it, or it shows protection on while the stream records the overlay;
// a show must not: the alert has to appear all the same.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "commands.h"
#include "fake_shell.h"

namespace solvenna {
namespace {

using testing::FakeApp;
using testing::Log;

// Both windows are tried even when main refuses. Each refusal is reported as "window <label>:
// <text>", main first, joined by "; ". The choice is stored whether or not a window refuses, and
// only a refusal turns the answer into a failure.
TEST(SetContentProtection, TriesBothWindowsAndAnswersEachRefusalNamingItsWindow) {
    const struct {
        const char* name;
        std::map<std::string, std::string> refusals;  // label -> the system's text
        std::optional<std::string> error;             // nullopt: answered null
    } cases[] = {
        {"none refused", {}, std::nullopt},
        {"main refused", {{"main", "access denied"}}, "window main: access denied"},
        {"overlay refused", {{"overlay", "too old"}}, "window overlay: too old"},
        {"both refused",
         {{"main", "access denied"}, {"overlay", "too old"}},
         "window main: access denied; window overlay: too old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool enabled : {true, false}) {
            FakeApp app;
            // Starting from the opposite value makes the stored change visible.
            app.app_state.content_protected = !enabled;
            for (const auto& [label, text] : c.refusals) {
                app.win(label).failures["set_content_protected"] = text;
            }
            const auto answer =
                dispatch_command(app, "set_content_protection", {{"enabled", enabled}});
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(app.app_state.content_protected.load(), enabled) << "the choice is kept";
            const std::string flag = testing::flag(enabled);
            // The overlay call after a refused main shows that one refusal does not stop the other
            // window.
            EXPECT_EQ(app.log, (Log{"main.set_content_protected(" + flag + ")",
                                    "overlay.set_content_protected(" + flag + ")"}));
            if (c.error) {
                EXPECT_FALSE(answer->ok);
                EXPECT_EQ(answer->error, *c.error);
            } else {
                EXPECT_TRUE(answer->ok);
                EXPECT_EQ(answer->value, nullptr);
            }
        }
    }
}

// For every command that shows a window, a refused capture exclusion is ignored: the answer is ok
// and the window becomes visible. The clock is never advanced, so the delayed re-application has
// not run and exactly one protection call is logged.
TEST(ShowsOfAWindow, GoOnWhenItsCaptureExclusionIsRefused) {
    const struct {
        const char* command;
        nlohmann::json args;
        std::string label;
    } cases[] = {
        {"show_overlay", {{"interactive", false}}, "overlay"},
        {"set_overlay_interactive", {{"interactive", true}}, "overlay"},
        {"window_ready", {{"label", "main"}}, "main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        FakeApp app;
        app.win(c.label).failures["set_content_protected"] = "access denied";
        const auto answer = dispatch_command(app, c.command, c.args);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->ok);
        EXPECT_TRUE(app.win(c.label).visible);
        EXPECT_EQ(app.calls_with(c.label + ".set_content_protected").size(), 1u)
            << "the exclusion is set just before the show";
    }
}

}  // namespace
}  // namespace solvenna
