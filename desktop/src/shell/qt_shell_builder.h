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
    void on_second_start(SecondStartHandler handler) override {
        second_start_ = std::move(handler);
    }
    std::unique_ptr<ProfileLock> profile_lock(const std::string& identifier) override;
    RunOutcome build_and_run(AppContext context) override;

private:
    // Everything that needs the application object.
    RunOutcome run_shell(AppContext context);

    std::shared_ptr<AppState> state_;
    SetupRoutine setup_;
    std::vector<WindowEventHandler> window_handlers_;
    CommandHandler commands_;
    SecondStartHandler second_start_;
    // Set once this process holds the profile folder: later starts ask here.
    QString hand_over_name_;
};

// The page-interface script: Qt's qwebchannel.js inside the bridge shim. Empty text and the
// reason in `error` when a resource is missing.
QString bridge_script_source(QString& error);

}  // namespace solvenna::shell

namespace solvenna {
using shell::QtShellBuilder;
}
