#include "startup.h"

#include <QThread>
#include <exception>
#include <iostream>
#include <utility>

#include "commands.h"
#include "manifest.h"
#include "page_table.h"
#include "start_decision.h"
#include "tray.h"
#include "window_life_cycle.h"

namespace solvenna {

namespace {

// One line per fatal text: a description with line breaks would otherwise look like several
// failures to whoever reads the redirected standard error.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

void report_fatal(std::ostream& out, const std::string& text) {
    out << one_line(text) << '\n';
    out.flush();
}

}  // namespace

int native_entry(const BuilderFactory& make_builder, IconLoader load_icon) {
    StartupEnvironment environment;
    environment.make_builder = make_builder;
    environment.load_icon = std::move(load_icon);
    return app_entry(environment);
}

int app_entry(const StartupEnvironment& environment) { return run_application(environment); }

bool run_on_manifest_thread(std::function<void()> task) {
    // QThread::start only warns when the system refuses the thread; whether the body ran is the
    // one reliable sign that the thread existed.
    bool ran = false;
    std::unique_ptr<QThread> thread(QThread::create([&ran, &task] {
        ran = true;
        task();
    }));
    thread->setObjectName(QString::fromUtf8(manifest_thread_name));
    thread->setStackSize(static_cast<uint>(manifest_thread_stack_size));
    thread->start();
    thread->wait();
    return ran;
}

AppContext context_thread_body(PageTable pages, const IconLoader& load_icon) {
    std::optional<IconImage> icon;
    if (load_icon) {
        // A missing icon is not fatal and the program writes no log of its own: the windows
        // and the tray simply go without one.
        std::string error;
        icon = load_icon(error);
    }
    return generated_context(pages, std::move(icon));
}

int run_application(const StartupEnvironment& environment) {
    std::ostream& err = environment.error_stream ? *environment.error_stream : std::cerr;

    std::unique_ptr<ShellBuilder> builder =
        environment.make_builder ? environment.make_builder() : nullptr;
    if (!builder) {
        report_fatal(err, "error while running Solvenna: no window shell to run");
        return fatal_exit_code;
    }

    // The state goes in before any handler is registered, so no handler can find it missing.
    auto state = std::make_shared<AppState>();
    state->content_protected.store(true);
    state->main_shown.store(false);
    builder->manage(state);
    builder->on_setup(&setup_tray);
    builder->on_window_event(&handle_close_request);
    builder->on_command(&dispatch_command);
    // A later start on the same profile folder gets what the tray's "open" gives.
    builder->on_second_start(&show_main_window);

    ContextMaker make_context = environment.make_context;
    if (!make_context) {
        IconLoader load_icon = environment.load_icon;
        make_context = [load_icon](PageTable pages) {
            return context_thread_body(pages, load_icon);
        };
    }
    ManifestThreadRunner run_thread =
        environment.run_manifest_thread ? environment.run_manifest_thread : &run_on_manifest_thread;

    std::optional<AppContext> context;
    std::string context_error;
    bool context_failed = false;
    PageTable pages = embedded_page_table();
    const bool started = run_thread([&] {
        try {
            context = make_context(pages);
        } catch (const std::exception& e) {
            context_failed = true;
            context_error = e.what();
        } catch (...) {
            context_failed = true;
            context_error = "unknown error";
        }
    });
    if (!started) {
        report_fatal(err,
                     "failed to create the thread with an 8 MiB stack that creates the "
                     "generated application context");
        return fatal_exit_code;
    }
    if (context_failed || !context) {
        report_fatal(err, "the generated application context failed during creation: " +
                              (context_error.empty() ? std::string("no context") : context_error));
        return fatal_exit_code;
    }

    // Decided before anything of the shell exists, so a start that hands over makes no window
    // and touches no stored data. The lock stays taken until the shell has been torn down.
    const std::unique_ptr<ProfileLock> lock = builder->profile_lock(context->identifier);
    if (!lock) {
        report_fatal(err, "error while running Solvenna: no lock for the page storage folder");
        return fatal_exit_code;
    }
    const StartDecision start = decide_start(*lock);
    switch (start.kind) {
        case StartDecision::Kind::Run:
            break;
        case StartDecision::Kind::HandOver:
            return 0;
        case StartDecision::Kind::Fail:
            report_fatal(err, "error while running Solvenna: " + start.message);
            return fatal_exit_code;
    }

    RunOutcome outcome;
    try {
        outcome = builder->build_and_run(std::move(*context));
    } catch (const std::exception& e) {
        outcome = {RunOutcome::Kind::Error, fatal_exit_code, e.what()};
    } catch (...) {
        outcome = {RunOutcome::Kind::Error, fatal_exit_code, "unknown error"};
    }

    switch (outcome.kind) {
        case RunOutcome::Kind::Exited:
            return outcome.exit_code;
        case RunOutcome::Kind::SetupFailed:
            report_fatal(err, "Failed to setup app: " + outcome.message);
            return fatal_exit_code;
        case RunOutcome::Kind::FacilityFailed:
            report_fatal(err, outcome.message);
            return fatal_exit_code;
        case RunOutcome::Kind::Error:
            break;
    }
    report_fatal(err, "error while running Solvenna: " + outcome.message);
    return fatal_exit_code;
}

}  // namespace solvenna
