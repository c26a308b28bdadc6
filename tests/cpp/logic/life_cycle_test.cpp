/*
 * Exercises the tray and window life cycle against a FakeApp that records each shell call as a
 * string in `log` and runs posted tasks when its clock is advanced. `setup_tray` must register one
 * tray with three menu items and then post a 2000 ms fallback, which shows the main window unless
 * `main_shown` is already set. Tray menu ids, icon events and close requests go to their handlers.
 * Each case is checked by the exact sequence of logged calls, including that shell failures are
 * dropped without stopping the sequence.
 */
#include <gtest/gtest.h>

#include "commands.h"
#include "fake_shell.h"
#include "tray.h"
#include "window_life_cycle.h"

namespace solvenna {
namespace {

using testing::FakeApp;
using testing::Log;
using namespace std::chrono_literals;

using Kind = TrayIconEvent::Kind;

int main_shows(const FakeApp& app) {
    int shows = 0;
    for (const auto& entry : app.log) shows += entry == "main.show";
    return shows;
}

TEST(SetupTray, RegistersTheTrayWithItsMenuAndStartsTheFallback) {
    FakeApp app;
    // A 2 x 1 RGBA image needs 2 * 1 * 4 = 8 bytes, which is what this buffer holds.
    app.icon = IconImage{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_TRUE(setup_tray(app).ok);
    ASSERT_NE(app.main_tray(), nullptr);
    const TrayDefinition& tray = app.main_tray()->definition;
    EXPECT_EQ(tray.id, "main-tray");
    EXPECT_EQ(tray.tooltip, "Solvenna \u2014 即死コメントガード");
    EXPECT_FALSE(tray.menu_on_left_click);
    ASSERT_EQ(tray.menu.size(), 3u);
    const std::pair<const char*, const char*> items[] = {
        {"open", "設定を開く"}, {"test", "テスト通知を出す"}, {"quit", "Solvenna を終了"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tray.menu[i].id, items[i].first);
        EXPECT_EQ(tray.menu[i].text, items[i].second);
        EXPECT_TRUE(tray.menu[i].enabled);
    }
    ASSERT_TRUE(tray.icon.has_value());
    EXPECT_EQ(tray.icon->rgba, app.icon->rgba);
    EXPECT_EQ(tray.icon->width, 2u);
    EXPECT_TRUE(tray.on_icon_event);
    EXPECT_TRUE(tray.on_menu_event);
    // Setup makes exactly two calls: the tray is added before the fallback is posted, and no
    // window is touched yet.
    EXPECT_EQ(app.log, (Log{"add_tray(main-tray)", "post_task(2000ms)"}));
}

TEST(SetupTray, WithoutDefaultIconTheTrayHasNoImage) {
    FakeApp app;
    ASSERT_TRUE(setup_tray(app).ok);
    EXPECT_FALSE(app.main_tray()->definition.icon.has_value());
}

// A failed `add_tray` returns its error text unchanged and posts nothing, so `pending` stays
// empty.
TEST(SetupTray, AFailedTrayIsReturnedAndNoFallbackStarts) {
    FakeApp app;
    app.add_tray_failure = "no system tray";
    OpResult result = setup_tray(app);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "no system tray");
    EXPECT_TRUE(app.pending.empty());
}

// Calling the stored callbacks directly shows they route to the menu and click handlers: `quit`
// sets exit code 0 and a left release makes main visible.
TEST(SetupTray, TheRegisteredHandlersAreTheTrayHandlers) {
    FakeApp app;
    ASSERT_TRUE(setup_tray(app).ok);
    app.main_tray()->definition.on_menu_event(app, {"quit"});
    EXPECT_EQ(app.exit_code, 0);
    app.main_tray()->definition.on_icon_event(
        app, {Kind::Click, MouseButton::Left, MouseButtonState::Up});
    EXPECT_TRUE(app.win("main").visible);
}

TEST(StartupFallback, ShowsTheMainWindowOnceAfterTwoSecondsUnlessReady) {
    // Never ready: shown at 2 s, protected again 250 ms later.
    FakeApp never;
    ASSERT_TRUE(setup_tray(never).ok);
    // At 1999 ms nothing has run, and one more millisecond reaches exactly 2000 ms, so the
    // fallback fires at the boundary itself.
    never.advance(1999ms);
    EXPECT_EQ(main_shows(never), 0);
    never.advance(1ms);
    EXPECT_EQ(main_shows(never), 1);
    EXPECT_TRUE(never.win("main").focused);
    EXPECT_TRUE(never.app_state.main_shown.load());
    // The log is cleared so that only the 250 ms task posted by the show is seen, and it
    // re-applies content protection.
    never.log.clear();
    never.advance(250ms);
    EXPECT_EQ(never.log, (Log{"main.set_content_protected(true)"}));

    // Ready within 2 s: shown once, by the page.
    FakeApp ready;
    ASSERT_TRUE(setup_tray(ready).ok);
    ready.advance(500ms);
    // `window_ready` at 500 ms shows main and marks it shown, so the fallback at 2000 ms adds no
    // second show.
    ASSERT_TRUE(dispatch_command(ready, "window_ready", {{"label", "main"}})->ok);
    ready.advance(5s);
    EXPECT_EQ(main_shows(ready), 1);

    // "open" before ready does not count as ready: the fallback shows the window again.
    FakeApp opened;
    ASSERT_TRUE(setup_tray(opened).ok);
    // `open` shows the window without setting `main_shown`, so the fallback still fires and the
    // count becomes 2.
    handle_tray_menu(opened, {"open"});
    EXPECT_EQ(main_shows(opened), 1);
    EXPECT_FALSE(opened.app_state.main_shown.load());
    opened.advance(2s);
    EXPECT_EQ(main_shows(opened), 2);

    // Ready after the fallback: shown again, main_shown stays set.
    never.advance(1s);
    ASSERT_TRUE(dispatch_command(never, "window_ready", {{"label", "main"}})->ok);
    EXPECT_EQ(main_shows(never), 1);  // the log was cleared after the fallback's show
    EXPECT_TRUE(never.app_state.main_shown.load());
}

TEST(StartupFallback, DropsAPostThatCannotReachTheLoop) {
    FakeApp app;
    // Once the loop has ended the post is dropped, yet setup still reports success.
    app.loop_ended = true;
    EXPECT_TRUE(setup_tray(app).ok);
    EXPECT_TRUE(app.pending.empty());
}

TEST(StartupFallback, ShowUsesTheExchange) {
    FakeApp app;
    // The first call swaps `main_shown` to true and shows; the second finds it already set and
    // skips the show.
    startup_fallback_show(app);
    startup_fallback_show(app);
    EXPECT_EQ(main_shows(app), 1);
}

TEST(TrayMenu, EachItemDoesItsOwnThing) {
    FakeApp app;
    // With protection off, `open` logs `set_content_protected(false)`, so the flag is read from
    // `app_state` and is applied before `show`.
    app.app_state.content_protected = false;
    handle_tray_menu(app, {"open"});
    EXPECT_EQ(app.log, (Log{"main.unminimize", "main.set_content_protected(false)", "main.show",
                            "main.set_focus", "post_task(250ms)"}));

    app.log.clear();
    // The emit failure is swallowed: the emit is still logged and the app does not exit.
    app.emit_failure = "no page";  // dropped
    handle_tray_menu(app, {"test"});
    EXPECT_EQ(app.log, (Log{"emit(solvenna:tray-test,null)"}));
    EXPECT_FALSE(app.exit_code.has_value());

    app.log.clear();
    // Ids match exactly and case-sensitively; unknown ids, an empty id and the tray's own id all
    // do nothing.
    for (const char* id : {"Open", "QUIT", "", "main-tray"}) handle_tray_menu(app, {id});
    EXPECT_TRUE(app.log.empty());

    // The log is already empty here, so `exit(0)` is the only entry.
    handle_tray_menu(app, {"quit"});
    EXPECT_EQ(app.log, (Log{"exit(0)"}));
}

TEST(TrayClick, OnlyTheReleaseOfALeftClickShowsTheMainWindow) {
    struct Case {
        TrayIconEvent event;
        bool shows;
    };
    // Only Click with the Left button in the Up state should show; every other kind, button or
    // state is ignored.
    const Case cases[] = {
        {{Kind::Click, MouseButton::Left, MouseButtonState::Up}, true},
        {{Kind::Click, MouseButton::Left, MouseButtonState::Down}, false},
        {{Kind::Click, MouseButton::Right, MouseButtonState::Up}, false},
        {{Kind::Click, MouseButton::Middle, MouseButtonState::Up}, false},
        {{Kind::DoubleClick, MouseButton::Left, MouseButtonState::Up}, false},
        {{Kind::Enter}, false},
        {{Kind::Move}, false},
        {{Kind::Leave}, false},
    };
    for (const Case& c : cases) {
        FakeApp app;
        handle_tray_click(app, c.event);
        EXPECT_EQ(main_shows(app), c.shows ? 1 : 0) << static_cast<int>(c.event.kind);
        // A tray click never marks main as shown, so the startup fallback would still run
        // afterwards.
        EXPECT_FALSE(app.app_state.main_shown.load());
    }
}

TEST(ShowMainWindow, DropsFailuresAndStillProtectsLater) {
    FakeApp app;
    // Every step fails, yet each one is still attempted and logged, and the protection task is
    // still posted.
    for (const char* op : {"unminimize", "show", "set_focus"}) {
        app.win("main").failures[op] = "nope";
    }
    show_main_window(app);
    EXPECT_EQ(app.log, (Log{"main.unminimize", "main.set_content_protected(true)", "main.show",
                            "main.set_focus", "post_task(250ms)"}));

    FakeApp bare(false);
    // With `FakeApp(false)` the call logs nothing at all: no window call and no posted task.
    show_main_window(bare);
    EXPECT_TRUE(bare.log.empty());
}

TEST(CloseRequest, HidesEitherWindowAndCancelsTheClose) {
    // For every label the close is prevented even when `hide` fails ("other"), and in that case
    // the window stays visible.
    for (const char* label : {"main", "overlay", "other"}) {
        FakeApp app;
        app.add_window(label).visible = true;
        const bool hide_fails = std::string(label) == "other";
        if (hide_fails) app.win(label).failures["hide"] = "gone";

        WindowEvent close(WindowEvent::Kind::CloseRequested);
        handle_close_request(app.win(label), close);
        EXPECT_TRUE(close.close_prevented()) << label;
        EXPECT_EQ(app.log, (Log{std::string(label) + ".hide"}));
        EXPECT_EQ(app.win(label).visible, hide_fails);

        app.log.clear();
        // Any event other than CloseRequested is left untouched: it is not prevented and no call
        // is logged.
        WindowEvent other(WindowEvent::Kind::Other);
        handle_close_request(app.win(label), other);
        EXPECT_FALSE(other.close_prevented());
        EXPECT_TRUE(app.log.empty());
    }
}

// A main window hidden by a close request can still be reopened through the `open` menu item.
TEST(CloseRequest, AHiddenMainWindowComesBackThroughOpen) {
    FakeApp app;
    WindowEvent close(WindowEvent::Kind::CloseRequested);
    handle_tray_menu(app, {"open"});
    handle_close_request(app.win("main"), close);
    EXPECT_FALSE(app.win("main").visible);
    handle_tray_menu(app, {"open"});
    EXPECT_TRUE(app.win("main").visible);
}

}  // namespace
}  // namespace solvenna
