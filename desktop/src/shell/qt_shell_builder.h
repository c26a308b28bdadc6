#pragma once

// The Qt implementation of the window shell: builds the application, the web profile, the
// windows and the bridge from the manifest and runs the event loop.

#include <QString>
#include <memory>
#include <vector>

#include "window_shell.h"

namespace solvenna::shell {

class QtShellBuilder : public ShellBuilder {
public:
    void manage(std::shared_ptr<AppState> state) override { state_ = std::move(state); }
    void on_setup(SetupRoutine setup) override { setup_ = std::move(setup); }
    void on_window_event(WindowEventHandler handler) override {
        window_handlers_.push_back(std::move(handler));
    }
    void on_command(CommandHandler handler) override { commands_ = std::move(handler); }
    RunOutcome build_and_run(AppContext context) override;

private:
    // Everything that needs the application object; `termination_signal` is set when a
    // termination request ended the event loop.
    RunOutcome run_shell(AppContext context, int& termination_signal);

    std::shared_ptr<AppState> state_;
    SetupRoutine setup_;
    std::vector<WindowEventHandler> window_handlers_;
    CommandHandler commands_;
};

// The page-interface script: Qt's qwebchannel.js inside the bridge shim. Empty text and the
// reason in `error` when a resource is missing.
QString bridge_script_source(QString& error);

}  // namespace solvenna::shell

namespace solvenna {
using shell::QtShellBuilder;
}
