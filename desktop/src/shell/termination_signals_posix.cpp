#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "termination_signals.h"

namespace solvenna::shell {

namespace {

constexpr int watched[] = {SIGTERM, SIGINT, SIGHUP};

// What the handler shares with the rest of the program. A handler may run on any thread at any
// moment, so everything it touches is a lock-free atomic or a plain system call.
constexpr std::int64_t no_request = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> first_request_ns{no_request};
std::atomic<int> first_signal{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// The self-pipe that carries the first request to the event loop. Made once and kept open for
// the life of the process: a handler may still write to it after the watcher has gone.
int pipe_fds[2] = {-1, -1};
bool watching = false;

std::chrono::nanoseconds monotonic_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void on_signal(int signal_number) {
    const int saved_errno = errno;
    take_termination_request(signal_number, monotonic_now());
    errno = saved_errno;
}

bool install_handlers_once() {
    if (pipe_fds[1] >= 0) return true;
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_fds[0] = pipe_fds[1] = -1;
        return false;  // the signals keep their default action: no worse than before
    }
    struct sigaction action {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : watched) {
        struct sigaction current {};
        ::sigaction(signal_number, nullptr, &current);
        // Whoever started the program asked for it to outlive this signal.
        if (current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal_number, &action, nullptr);
    }
    return true;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (watching || !install_handlers_once()) return;  // one watcher at a time
    watching = true;
    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { take_request(); });
    installed_ = true;
}

TerminationSignals::~TerminationSignals() {
    if (!installed_) return;
    delete notifier_;
    watching = false;
}

void TerminationSignals::take_request() {
    unsigned char signal_number = 0;
    if (::read(pipe_fds[0], &signal_number, 1) == 1) {
        QCoreApplication::exit(128 + signal_number);
    }
}

void take_termination_request(int signal_number, std::chrono::nanoseconds now) {
    std::int64_t first = first_request_ns.load();
    for (;;) {
        const auto first_time =
            first == no_request ? std::nullopt : std::optional(std::chrono::nanoseconds(first));
        switch (classify_termination_request(first_time, now)) {
            case TerminationRequest::first:
                // Another thread's request may have come first in the meantime: judge this one
                // against it then.
                if (!first_request_ns.compare_exchange_strong(first, now.count())) continue;
                first_signal.store(signal_number);
                if (pipe_fds[1] >= 0) {
                    const auto byte = static_cast<unsigned char>(signal_number);
                    (void)!::write(pipe_fds[1], &byte, 1);
                }
                return;
            case TerminationRequest::repeated:
                return;
            case TerminationRequest::ending_hangs:
                end_by_signal(signal_number);
        }
    }
}

int first_termination_signal() { return first_signal.load(); }

void end_by_signal(int signal_number) {
    ::signal(signal_number, SIG_DFL);
    // Inside its own handler the signal is blocked until the handler returns.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    // Only reached when the signal cannot be delivered: end with the status a shell would report.
    ::_exit(128 + signal_number);
}

}  // namespace solvenna::shell
