#pragma once

// A request to terminate (SIGTERM at a session end or from a service manager, SIGINT, SIGHUP)
// ends the event loop instead of killing the process on the spot: the web engine then tears its
// profile down and writes out the page storage the pages changed in their last seconds. Once
// everything is torn down the signal is raised again, so whoever sent it still sees the process
// end by the first signal that came.
//
// Requests often come in pairs: closing a terminal sends SIGHUP twice a few milliseconds apart,
// and a session end may follow one signal with another. A request within the grace time of the
// first one is therefore dropped; only a request after it means that the orderly end hangs, and
// ends the process at once by that signal. The handlers stay in place for the rest of the
// process, also after the watcher has gone, since the last tear-down steps come after it. A
// signal that was ignored when the process started (nohup, a background job) stays ignored.
//
// Windows has no such signals for a GUI process; there the watcher does nothing.

#include <QObject>
#include <chrono>
#include <optional>

class QSocketNotifier;

namespace solvenna::shell {

class TerminationSignals : public QObject {
public:
    // Needs the application object; installs the handlers, once per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Stops watching; the handlers stay.
    ~TerminationSignals() override;

    bool installed() const { return installed_; }

private:
    void take_request();

    bool installed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

inline constexpr std::chrono::nanoseconds termination_grace = std::chrono::seconds(2);

enum class TerminationRequest {
    first,         // ends the event loop; the process ends by it after the orderly end
    repeated,      // part of the same request: dropped
    ending_hangs,  // the orderly end has had its time: the process ends at once
};

// What a request at `now` is, given when the first one came (none yet: nullopt). Both times are
// of the monotonic clock. Safe in a signal handler.
constexpr TerminationRequest classify_termination_request(
    std::optional<std::chrono::nanoseconds> first, std::chrono::nanoseconds now) {
    if (!first) return TerminationRequest::first;
    return now - *first < termination_grace ? TerminationRequest::repeated
                                            : TerminationRequest::ending_hangs;
}

// What the handler does for `signal_number` arriving at `now`; the handler passes the monotonic
// clock's time, tests a time of their own.
void take_termination_request(int signal_number, std::chrono::nanoseconds now);

// The first termination signal of this process; 0 when none came.
int first_termination_signal();

// Ends the process by `signal_number` with its default action. Does not return. Safe in a
// signal handler.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace solvenna::shell
