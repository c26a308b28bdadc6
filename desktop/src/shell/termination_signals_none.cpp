// Windows sends a GUI process no termination signals: the watcher has nothing to watch.

#include <cstdlib>

#include "termination_signals.h"

namespace solvenna::shell {

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::take_request() {}
void take_termination_request(int, std::chrono::nanoseconds) {}
int first_termination_signal() { return 0; }
void end_by_signal(int signal_number) { std::_Exit(128 + signal_number); }

}  // namespace solvenna::shell
