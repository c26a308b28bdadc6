/*
 * Checks on-screen placement. `mostly_on_a_screen` keeps a window only when at least a quarter of
 * it lies on a single screen. `defined_place` turns a window definition's x,y into physical pixels
 * on the primary screen. The overlay show commands move the overlay to that place whenever its
 * current spot fails the quarter check. Screen lists are plain vectors assigned to
 * `FakeApp::screen_list`, and they are re-read at each show.
 */
#include "on_screen.h"

#include <gtest/gtest.h>

#include "commands.h"
#include "fake_shell.h"
#include "manifest.h"

namespace solvenna {
namespace {

using nlohmann::json;
using testing::FakeApp;
using testing::Log;

// Builds a ScreenArea from its full geometry, its available area, its scale and whether it is
// primary.
ScreenArea screen(PhysicalRect geometry, PhysicalRect available, double scale = 1.0,
                  bool primary = false) {
    return {geometry, available, scale, primary};
}

// A laptop at 150 % (2880 x 1800, task bar at the bottom) with a monitor at 100 % to its
// right, two equal screens side by side, and a monitor at negative coordinates to the left of
// a primary screen.
const std::vector<ScreenArea> side_by_side = {
    screen({0, 0, 2880, 1800}, {0, 0, 2880, 1728}, 1.5, true),
    screen({2880, 0, 1920, 1080}, {2880, 0, 1920, 1080}),
};
const std::vector<ScreenArea> level_pair = {
    screen({0, 0, 1000, 1000}, {0, 0, 1000, 1000}, 1.0, true),
    screen({1000, 0, 1000, 1000}, {1000, 0, 1000, 1000}),
};
const std::vector<ScreenArea> left_of_primary = {
    screen({0, 0, 1600, 1200}, {0, 0, 1600, 1200}, 1.0, true),
    screen({-1920, -300, 1920, 1080}, {-1920, -300, 1920, 1040}),
};

TEST(OnScreen, AQuarterOfTheWindowOnOneScreenIsEnough) {
    struct Case {
        const char* what;
        const std::vector<ScreenArea>* screens;
        // The quarter is an area of 40000 px², and it must fall on one screen.
        PhysicalRect window;  // 400 x 400: a quarter is 200 x 200
        bool kept;
    };
    for (const Case& c : {
             // Across the seam, 180 x 400 lies on the laptop and 220 x 400 on the monitor, and
             // each alone exceeds a quarter.
             Case{"wholly on the laptop", &side_by_side, {100, 100, 400, 400}, true},
             Case{"across both screens", &side_by_side, {2700, 500, 400, 400}, true},
             Case{"a quarter on the monitor's corner", &side_by_side, {4600, 880, 400, 400}, true},
             Case{"a row short of a quarter", &side_by_side, {4600, 881, 400, 400}, false},
             Case{"a column short of a quarter", &side_by_side, {4601, 880, 400, 400}, false},
             Case{"below the monitor, beside the laptop",
                  &side_by_side,
                  {3000, 1200, 400, 400},
                  false},
             Case{"on the laptop's task bar", &side_by_side, {100, 1700, 400, 400}, false},
             // 200 x 150 on each screen: enough together, but on neither alone.
             Case{"split over two screens", &level_pair, {800, -250, 400, 400}, false},
             Case{"a quarter on the second screen", &level_pair, {1800, -200, 400, 400}, true},
             Case{"on the monitor at negative coordinates",
                  &left_of_primary,
                  {-1900, -250, 400, 400},
                  true},
             Case{"a quarter off its top-left corner",
                  &left_of_primary,
                  {-2120, -500, 400, 400},
                  true},
             Case{"above both", &left_of_primary, {-200, -1000, 400, 400}, false},
             Case{"far right and below", &left_of_primary, {10000, 5000, 400, 400}, false},
             Case{"no screen at all", nullptr, {0, 0, 400, 400}, false},
         }) {
        SCOPED_TRACE(c.what);
        // A null `screens` pointer stands for an empty list, and with no screens nothing is ever
        // kept.
        EXPECT_EQ(mostly_on_a_screen(c.window, c.screens ? *c.screens : std::vector<ScreenArea>{}),
                  c.kept);
    }
}

TEST(OnScreen, TheDefinedPlaceIsOnThePrimaryScreenAtItsScale) {
    WindowDefinition overlay = window_definitions()[1];
    ASSERT_EQ(overlay.label, "overlay");
    // The overlay's 40,40 scaled by the primary's 1.5 gives 60,60 from the primary's origin at
    // 0,0.
    EXPECT_EQ(defined_place(overlay, side_by_side), (PhysicalPosition{60, 60}));

    std::vector<ScreenArea> primary_second = {
        screen({0, 0, 1920, 1080}, {0, 0, 1920, 1080}),
        screen({-2560, 200, 2560, 1440}, {-2560, 200, 2560, 1400}, 2.0, true)};
    // The primary at scale 2.0 gives an offset of 80,80, added to its origin -2560,200 to give
    // -2480,280.
    EXPECT_EQ(defined_place(overlay, primary_second), (PhysicalPosition{-2480, 280}));
    primary_second[1].primary = false;  // no screen marked: the first one
    // With no screen marked primary, the first screen (scale 1, origin 0,0) is used, so the result
    // is 40,40.
    EXPECT_EQ(defined_place(overlay, primary_second), (PhysicalPosition{40, 40}));

    // An empty screen list gives no place, and so does main, whose definition has no x,y.
    EXPECT_EQ(defined_place(overlay, {}), std::nullopt);
    EXPECT_EQ(defined_place(window_definitions()[0], side_by_side), std::nullopt);
}

// Every way of showing the overlay checks where it stands first.
const std::vector<std::pair<std::string, json>> overlay_shows = {
    {"show_overlay", {{"interactive", false}}},
    {"set_overlay_interactive", {{"interactive", true}}},
};

TEST(OnScreen, AnOverlayOffEveryScreenGoesToItsDefinedPlaceBeforeItIsShown) {
    for (const auto& [command, args] : overlay_shows) {
        SCOPED_TRACE(command);
        FakeApp app;
        app.screen_list = side_by_side;
        // At 10000,5000 the overlay is off every screen in `side_by_side`.
        ASSERT_TRUE(dispatch_command(app, "set_overlay_position", {{"x", 10000}, {"y", 5000}})->ok);
        app.log.clear();
        ASSERT_TRUE(dispatch_command(app, command, args)->ok);
        const Log shown = app.calls_with("overlay.");
        ASSERT_GE(shown.size(), 3u);
        // The move comes before content protection and before `show`, so the overlay never appears
        // off screen.
        EXPECT_EQ(Log(shown.end() - 3, shown.end()),
                  (Log{"overlay.set_outer_position(60,60)", "overlay.set_content_protected(true)",
                       "overlay.show"}));
        // The position reported afterwards is the corrected 60,60.
        const json answer = dispatch_command(app, "get_overlay_position", json::object())->value;
        EXPECT_EQ(answer, json::array({60, 60}));
    }
}

TEST(OnScreen, APlaceOnAScreenIsKeptAndScreensAreCheckedAtEachShow) {
    FakeApp app;
    app.screen_list = side_by_side;
    // At 4500,700 the monitor holds 300 x 380 of the window, well over a quarter, so the place is
    // kept.
    ASSERT_TRUE(dispatch_command(app, "set_overlay_position", {{"x", 4500}, {"y", 700}})->ok);
    for (int show = 0; show < 2; ++show) {
        ASSERT_TRUE(dispatch_command(app, "show_overlay", {{"interactive", false}})->ok);
        ASSERT_TRUE(dispatch_command(app, "hide_overlay", json::object())->ok);
    }
    EXPECT_TRUE(app.calls_with("set_outer_position(60,60)").empty());
    EXPECT_EQ(app.win("overlay").position, (PhysicalPosition{4500, 700}));

    // The monitor is unplugged while the program runs.
    app.screen_list.pop_back();
    ASSERT_TRUE(dispatch_command(app, "show_overlay", {{"interactive", false}})->ok);
    EXPECT_EQ(app.win("overlay").position, (PhysicalPosition{60, 60}));
}

TEST(OnScreen, AWindowWithoutADefinedPlaceOrFrameIsShownWhereItIs) {
    FakeApp app;
    // Main has no defined place and the overlay's `outer_rect` fails, so neither is moved from
    // -9000,-9000, yet both are shown.
    app.win("main").position = {-9000, -9000};
    app.win("overlay").position = {-9000, -9000};
    app.win("overlay").failures["outer_rect"] = "no frame";
    ASSERT_TRUE(dispatch_command(app, "window_ready", {{"label", "main"}})->ok);
    ASSERT_TRUE(dispatch_command(app, "show_overlay", {{"interactive", true}})->ok);
    EXPECT_TRUE(app.calls_with("set_outer_position").empty());
    EXPECT_TRUE(app.win("main").visible);
    EXPECT_TRUE(app.win("overlay").visible);
}

TEST(OnScreen, AFailedMoveStillShowsTheOverlay) {
    FakeApp app;
    app.win("overlay").position = {10000, 5000};
    // The overlay is off screen but the move is refused; `show` is still the last overlay call.
    app.win("overlay").failures["set_outer_position"] = "move refused";
    ASSERT_TRUE(dispatch_command(app, "show_overlay", {{"interactive", false}})->ok);
    EXPECT_EQ(app.calls_with("overlay.").back(), "overlay.show");
    EXPECT_TRUE(app.win("overlay").visible);
}

}  // namespace
}  // namespace solvenna
