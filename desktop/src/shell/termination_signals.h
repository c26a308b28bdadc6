#pragma once

// A request to terminate (SIGTERM at a session end or from a service manager, SIGINT, SIGHUP)
// ends the event loop instead of killing the process on the spot: the web engine then tears its
// profile down and writes out the page storage the pages changed in their last seconds. Once
// everything is torn down the signal is raised again, so whoever sent it still sees the process
// end by that signal. A second request while the tear-down runs ends the process at once.
//
// Windows has no such signals for a GUI process; there the watcher does nothing.

#include <QObject>

class QSocketNotifier;

namespace solvenna::shell {

class TerminationSignals : public QObject {
public:
    // Needs the application object; installs the handlers.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Restores the handlers that were there before.
    ~TerminationSignals() override;

    bool installed() const { return installed_; }
    // The signal that asked the event loop to end; 0 when none did.
    int received() const { return received_; }

private:
    void take_request();

    bool installed_ = false;
    int received_ = 0;
    QSocketNotifier* notifier_ = nullptr;
};

// Ends the process by `signal_number` with its default action. Does not return.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace solvenna::shell
