#include "start_decision.h"

namespace solvenna {

StartDecision decide_start(ProfileLock& lock) {
    std::string error;
    switch (lock.claim(error)) {
        case ProfileLock::Claim::Taken:
            return {StartDecision::Kind::Run, {}};
        case ProfileLock::Claim::Failed:
            return {StartDecision::Kind::Fail, "cannot lock the page storage folder: " + error};
        case ProfileLock::Claim::HeldByOther:
            break;
    }
    if (lock.ask_holder_to_show(error)) return {StartDecision::Kind::HandOver, {}};
    // A holder that was ending (quit from the tray a moment ago) answers no more but lets go of
    // the folder once its page storage is written: this start is then the program.
    std::string again;
    if (lock.claim(again) == ProfileLock::Claim::Taken) return {StartDecision::Kind::Run, {}};
    // A holder that does not answer may be hung; starting beside it would split the storage.
    return {StartDecision::Kind::Fail,
            "Solvenna already runs on this page storage folder and did not answer: " + error};
}

}  // namespace solvenna
