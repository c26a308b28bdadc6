#pragma once

// Whether a start runs the program or leaves it to the program that runs on the same profile
// folder already. Two programs on one folder would be two guards: every alert twice, and the
// second one's pages on empty storage that is lost when it ends.

#include <string>

#include "window_shell.h"

namespace solvenna {

struct StartDecision {
    enum class Kind {
        Run,       // the folder is this process's for the whole run
        HandOver,  // the running program has shown its main window; this start ends with 0
        Fail,      // the fatal start-up path, with `message`
    };
    Kind kind = Kind::Run;
    std::string message;
};

// Claims the folder; when a running program holds it, asks that one to show its main window.
StartDecision decide_start(ProfileLock& lock);

}  // namespace solvenna
