#pragma once

// Process entry and start-up of the desktop shell.
//
// How the executable uses it: main.cpp is the only source of the executable and does nothing
// but hand the toolkit's pieces to `native_entry` and return its status:
//
//     #include "startup.h"
//     #include "platform/platform.h"
//
//     int main() {
//         return solvenna::native_entry(
//             [] { return std::make_unique<QtShellBuilder>(); },   // a fresh Qt builder
//             &solvenna::platform::load_default_window_icon);
//     }
//
// `native_entry` runs `app_entry`, which runs `run_application`; the returned status is the
// process's exit code: the code an exit request asked for (0 after the tray's "quit"), or 101
// after a fatal start-up or run error (its text has then already gone to standard error).
//
// The builder factory is called once, on the main thread, before anything else of the shell
// exists. The icon loader is called on the manifest thread; it must not touch widgets (it may
// use QImage or the Windows API). A loader failure is not fatal: the program runs without a
// default window icon.
//
// One program runs per profile folder: once the manifest is made, the builder's profile lock
// decides (start_decision.h) whether this start runs the shell, hands over to the program that
// runs on the folder already (status 0), or ends fatally because that one does not answer.
//
// Tests call `run_application` with a `StartupEnvironment` whose pieces they replace (the
// context maker, the manifest thread runner, the error stream).

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app_context.h"
#include "window_shell.h"

namespace solvenna {

using BuilderFactory = std::function<std::unique_ptr<ShellBuilder>()>;

// The default window icon, or nullopt with the reason in `error`.
using IconLoader = std::function<std::optional<IconImage>(std::string& error)>;

// Builds the application context from the page table; throws when the context cannot be made.
using ContextMaker = std::function<AppContext(PageTable pages)>;

// Runs `task` on a thread of its own with an 8 MiB stack named for the context it creates and
// waits until it has ended. False when the thread cannot be started (the task has not run).
using ManifestThreadRunner = std::function<bool(std::function<void()> task)>;

struct StartupEnvironment {
    BuilderFactory make_builder;
    // Empty: the manifest of `generated_context` with the icon of `load_icon`.
    ContextMaker make_context;
    IconLoader load_icon;
    // Empty: a QThread with an 8 MiB stack.
    ManifestThreadRunner run_manifest_thread;
    // Where the fatal texts go; nullptr: standard error.
    std::ostream* error_stream = nullptr;
};

inline constexpr int fatal_exit_code = 101;
inline constexpr std::size_t manifest_thread_stack_size = 8388608;  // 8 MiB
inline constexpr const char* manifest_thread_name = "creating the generated application context";

// Process entry: runs `app_entry` and yields the process status.
int native_entry(const BuilderFactory& make_builder, IconLoader load_icon);

// Calls `run_application` and does nothing else.
int app_entry(const StartupEnvironment& environment);

// Registers the program's pieces with a fresh builder, builds the manifest on its own thread,
// then runs the shell until an exit is requested. Returns the process status.
int run_application(const StartupEnvironment& environment);

// The manifest thread's task: the application context made from the page table.
AppContext context_thread_body(PageTable pages, const IconLoader& load_icon);

// The default manifest thread: a QThread with an 8 MiB stack, started and waited for.
bool run_on_manifest_thread(std::function<void()> task);

}  // namespace solvenna
