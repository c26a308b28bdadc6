/*
 * Drives run_application, the program's start sequence, against a FakeBuilder that logs each call
 * into a shared Record and ends with a chosen RunOutcome. The StartupEnvironment supplies the
 * builder factory and an error stream, and may replace the icon loader, the context factory and
 * the manifest-thread runner. The tests check the order of handler registration, profile locking
 * and the shell run, the exit status, and the single error line written for each failure. The last
 * tests run the manifest thread itself and native_entry.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include <QThread>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fake_shell.h"
#include "manifest.h"
#include "tray.h"

namespace solvenna {
namespace {

using testing::FakeApp;
using testing::FakeBuilder;
using testing::Log;

// Collects one run's observations; the record is shared with the builders the factory makes, so
// their calls stay readable after the run.
struct StartupRun {
    std::shared_ptr<FakeBuilder::Record> record = std::make_shared<FakeBuilder::Record>();
    std::ostringstream err;
    int status = -1;
};

StartupEnvironment environment_for(StartupRun& run, RunOutcome outcome) {
    StartupEnvironment env;
    // The lambda captures the shared record and the outcome by value, so every builder it makes
    // writes into the same record.
    env.make_builder = [record = run.record, outcome] {
        return std::make_unique<FakeBuilder>(record, outcome);
    };
    env.error_stream = &run.err;
    return env;
}

// Counts newline characters; a message on one line ends in exactly one.
size_t lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(Startup, RegistersStateAndHandlersInOrderThenRunsTheShell) {
    StartupRun run;
    StartupEnvironment env = environment_for(run, {RunOutcome::Kind::Exited, 0, {}});
    env.load_icon = [](std::string&) {
        return std::optional<IconImage>(IconImage{1, 1, {1, 2, 3, 4}});
    };
    run.status = run_application(env);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.str(), "");
    ASSERT_TRUE(run.record->context.has_value());
    // The lock call is logged with the context's identifier, so the expected log is built from
    // that identifier.
    const std::string lock = "profile_lock(" + run.record->context->identifier + ")";
    // The lock outlives the run: the next start may only take the folder once the shell is gone.
    EXPECT_EQ(run.record->calls,
              (Log{"manage", "on_setup", "on_window_event", "on_command", "on_second_start", lock,
                   "claim", "build_and_run", "lock released"}));
    // The state starts with content protection on and the main window not yet shown.
    ASSERT_TRUE(run.record->state);
    EXPECT_TRUE(run.record->state->content_protected.load());
    EXPECT_FALSE(run.record->state->main_shown.load());
    ASSERT_TRUE(run.record->context.has_value());
    EXPECT_EQ(run.record->context->product_name, "Solvenna");
    EXPECT_EQ(run.record->context->windows.size(), 2u);
    EXPECT_EQ(run.record->context->pages.pages.size(), embedded_page_table().pages.size());
    ASSERT_TRUE(run.record->context->default_window_icon.has_value());
    EXPECT_EQ(run.record->context->default_window_icon->rgba.size(), 4u);
}

TEST(Startup, RegistersTheProgramsOwnHandlers) {
    StartupRun run;
    // The default RunOutcome is used; the test then calls the registered handlers itself, against
    // its own FakeApp.
    run_application(environment_for(run, {}));
    FakeApp app;

    ASSERT_TRUE(run.record->setup);
    EXPECT_TRUE(run.record->setup(app).ok);
    EXPECT_NE(app.main_tray(), nullptr);

    ASSERT_TRUE(run.record->commands);
    // An unknown command name gets no answer at all, while hide_overlay is answered with success.
    EXPECT_FALSE(run.record->commands(app, "foo", nlohmann::json::object()).has_value());
    auto answer = run.record->commands(app, "hide_overlay", nlohmann::json::object());
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok);

    ASSERT_TRUE(run.record->window_events);
    WindowEvent close(WindowEvent::Kind::CloseRequested);
    run.record->window_events(app.win("main"), close);
    // A close request on main is prevented rather than carried out.
    EXPECT_TRUE(close.close_prevented());
}

TEST(Startup, TheProfileFolderDecidesBetweenRunningHandingOverAndFailing) {
    using Claim = ProfileLock::Claim;
    struct Case {
        const char* name;
        std::vector<Claim> claims;
        bool holder_answers;
        int status;
        Log calls_after_claim;
        std::string err;
    };
    // The shell, when it runs, ends with 7: a hand-over's 0 is then not the shell's.
    const Case cases[] = {
        {"free folder", {Claim::Taken}, false, 7, {"build_and_run", "lock released"}, ""},
        {"running program answers",
         {Claim::HeldByOther},
         true,
         0,
         {"ask_holder_to_show", "lock released"},
         ""},
        {"running program does not answer",
         {Claim::HeldByOther},
         false,
         101,
         {"ask_holder_to_show", "claim", "lock released"},
         "error while running Solvenna: Solvenna already runs on this page storage folder and did "
         "not answer: no answer within 5 seconds\n"},
        {"running program ends instead of answering",
         {Claim::HeldByOther, Claim::Taken},
         false,
         7,
         {"ask_holder_to_show", "claim", "build_and_run", "lock released"},
         ""},
        {"folder cannot be locked",
         {Claim::Failed},
         true,
         101,
         {"lock released"},
         "error while running Solvenna: cannot lock the page storage folder: permission denied\n"},
    };
    // In "running program ends instead of answering", the first claim finds HeldByOther and the
    // holder gives no answer; the second claim then finds Taken, so the shell runs and its 7
    // becomes the status.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupRun run;
        run.record->claims = c.claims;
        run.record->holder_answers = c.holder_answers;
        EXPECT_EQ(run_application(environment_for(run, {RunOutcome::Kind::Exited, 7, {}})),
                  c.status);
        EXPECT_EQ(run.err.str(), c.err);
        // Only the calls after the first claim are compared, which leaves the registration calls
        // out of every case.
        const auto claim = std::find(run.record->calls.begin(), run.record->calls.end(), "claim");
        ASSERT_NE(claim, run.record->calls.end());
        EXPECT_EQ(Log(claim + 1, run.record->calls.end()), c.calls_after_claim);
    }
}

TEST(Startup, ASecondStartShowsTheMainWindowAsTheTraysOpenDoes) {
    StartupRun run;
    run_application(environment_for(run, {}));
    ASSERT_TRUE(run.record->second_start);

    FakeApp asked;
    FakeApp opened;
    for (FakeApp* app : {&asked, &opened}) {
        // Both apps start alike, with protection off and main minimized, so their logs can be
        // compared.
        app->app_state.content_protected.store(false);
        app->win("main").minimized = true;
    }
    run.record->second_start(asked);
    handle_tray_menu(opened, TrayMenuEvent{"open"});
    // Advancing 250 ms runs the task that the show posted with that delay.
    asked.advance(std::chrono::milliseconds(250));
    opened.advance(std::chrono::milliseconds(250));

    EXPECT_EQ(asked.log, opened.log);
    EXPECT_TRUE(asked.win("main").visible);
    EXPECT_FALSE(asked.win("main").minimized);
    EXPECT_TRUE(asked.win("main").focused);
    EXPECT_EQ(asked.win("main").capture_excluded, std::optional<bool>(false));
    // Exactly one delayed task was posted, with the 250 ms delay.
    EXPECT_EQ(asked.calls_with("post_task"), (Log{"post_task(250ms)"}));
    EXPECT_FALSE(asked.app_state.main_shown.load());
    EXPECT_FALSE(asked.win("overlay").visible);
}

TEST(Startup, EndsWithTheCodeTheExitAskedFor) {
    // Codes 0, 3 and 255 are each returned unchanged and write nothing.
    for (int code : {0, 3, 255}) {
        StartupRun run;
        EXPECT_EQ(run_application(environment_for(run, {RunOutcome::Kind::Exited, code, {}})),
                  code);
        EXPECT_EQ(run.err.str(), "");
    }
}

TEST(Startup, FatalOutcomesWriteOneLineAndEndWith101) {
    struct Case {
        RunOutcome outcome;
        std::string line;
    };
    const Case cases[] = {
        {{RunOutcome::Kind::Error, 0, "no display"}, "error while running Solvenna: no display\n"},
        {{RunOutcome::Kind::SetupFailed, 0, "no tray"}, "Failed to setup app: no tray\n"},
        {{RunOutcome::Kind::FacilityFailed, 0, "facility tray failed"}, "facility tray failed\n"},
        {{RunOutcome::Kind::Error, 0, "two\nlines"}, "error while running Solvenna: two lines\n"},
    };
    // The last case shows that a newline inside the message becomes a space, so the error stays on
    // one line.
    for (const Case& c : cases) {
        StartupRun run;
        EXPECT_EQ(run_application(environment_for(run, c.outcome)), 101);
        EXPECT_EQ(run.err.str(), c.line);
    }
}

TEST(Startup, AContextFailureEndsWith101AndOneLineBeforeTheShellIsBuilt) {
    StartupRun run;
    StartupEnvironment env = environment_for(run, {});
    // The thrown text holds a newline too; the run must still write one line that names the
    // context.
    env.make_context = [](PageTable) -> AppContext {
        throw std::runtime_error("out of memory\nwhile building");
    };
    EXPECT_EQ(run_application(env), 101);
    EXPECT_EQ(lines(run.err.str()), 1u) << run.err.str();
    EXPECT_NE(run.err.str().find("generated application context"), std::string::npos);
    // The shell is never built once the context has failed.
    EXPECT_EQ(std::find(run.record->calls.begin(), run.record->calls.end(), "build_and_run"),
              run.record->calls.end());
}

TEST(Startup, AManifestThreadThatCannotStartEndsWith101) {
    StartupRun run;
    StartupEnvironment env = environment_for(run, {});
    bool task_ran = false;
    env.make_context = [&](PageTable pages) {
        task_ran = true;
        return generated_context(pages, std::nullopt);
    };
    // A runner that cannot start the thread means the context task never runs; the message names
    // the 8 MiB stack.
    env.run_manifest_thread = [](std::function<void()>) { return false; };
    EXPECT_EQ(run_application(env), 101);
    EXPECT_FALSE(task_ran);
    EXPECT_EQ(lines(run.err.str()), 1u);
    EXPECT_NE(run.err.str().find("8 MiB"), std::string::npos) << run.err.str();
    EXPECT_FALSE(run.record->context.has_value());
}

TEST(Startup, WithoutAShellToRunEndsWith101) {
    std::ostringstream err;
    StartupEnvironment env;
    // A factory that returns an empty pointer leaves nothing to run.
    env.make_builder = [] { return std::unique_ptr<ShellBuilder>(); };
    env.error_stream = &err;
    EXPECT_EQ(run_application(env), 101);
    EXPECT_EQ(lines(err.str()), 1u);
}

TEST(Startup, AFailingIconLoaderLeavesTheProgramWithoutIcon) {
    StartupRun run;
    StartupEnvironment env = environment_for(run, {});
    env.load_icon = [](std::string& error) {
        error = "resource missing";
        return std::optional<IconImage>();
    };
    // A failed icon load is not fatal: the status is 0, nothing is written, and the context has no
    // icon.
    EXPECT_EQ(run_application(env), 0);
    EXPECT_EQ(run.err.str(), "");
    ASSERT_TRUE(run.record->context.has_value());
    EXPECT_FALSE(run.record->context->default_window_icon.has_value());
}

TEST(ManifestThread, RunsTheTaskOnItsOwnNamedThreadWith8MiBStack) {
    const auto caller = std::this_thread::get_id();
    std::thread::id runner;
    QString name;
    uint stack = 0;
    EXPECT_TRUE(run_on_manifest_thread([&] {
        runner = std::this_thread::get_id();
        name = QThread::currentThread()->objectName();
        stack = QThread::currentThread()->stackSize();
    }));
    EXPECT_NE(runner, caller);
    EXPECT_NE(runner, std::thread::id());
    EXPECT_EQ(name.toStdString(), "creating the generated application context");
    // 8388608 is 8 × 1024 × 1024, the 8 MiB of the test's name.
    EXPECT_EQ(stack, 8388608u);
}

TEST(NativeEntry, PassesTheIconLoaderThroughToTheManifest) {
    auto record = std::make_shared<FakeBuilder::Record>();
    int loads = 0;
    // native_entry takes the builder factory and the icon loader directly; the loader must be
    // called exactly once.
    const int status = native_entry(
        [record] {
            return std::make_unique<FakeBuilder>(record,
                                                 RunOutcome{RunOutcome::Kind::Exited, 0, {}});
        },
        [&loads](std::string&) {
            ++loads;
            return std::optional<IconImage>(IconImage{2, 2, std::vector<std::uint8_t>(16, 1)});
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(record->context.has_value());
    EXPECT_EQ(record->context->default_window_icon->width, 2u);
}

}  // namespace
}  // namespace solvenna
