#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>

#include "termination_signals.h"

namespace solvenna::shell {

namespace {

constexpr int watched[] = {SIGTERM, SIGINT, SIGHUP};

// Write end of the self-pipe; the handler may do nothing but write to it.
volatile sig_atomic_t request_fd = -1;
int pipe_fds[2] = {-1, -1};
struct sigaction previous[sizeof watched / sizeof watched[0]];

void on_signal(int signal_number) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    if (request_fd >= 0) (void)!::write(request_fd, &byte, 1);
    errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (pipe_fds[0] >= 0) return;  // one watcher per process
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_fds[0] = pipe_fds[1] = -1;
        return;  // the signals keep their default action: no worse than before
    }
    request_fd = pipe_fds[1];
    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { take_request(); });

    struct sigaction action {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    // The first request is handled here; the handler then falls back to the default action,
    // so a second request ends the process even if the tear-down hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(watched); ++i)
        ::sigaction(watched[i], &action, &previous[i]);
    installed_ = true;
}

TerminationSignals::~TerminationSignals() {
    if (!installed_) return;
    for (std::size_t i = 0; i < std::size(watched); ++i) {
        // A handler already reset by its one use is at its default again; leave it there.
        if (received_ != watched[i]) ::sigaction(watched[i], &previous[i], nullptr);
    }
    request_fd = -1;
    delete notifier_;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

void TerminationSignals::take_request() {
    unsigned char byte = 0;
    while (::read(pipe_fds[0], &byte, 1) == 1) {
        if (received_ == 0) received_ = byte;
    }
    if (received_ != 0) QCoreApplication::exit(128 + received_);
}

void end_by_signal(int signal_number) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    // Only reached when the signal is blocked: end with the status a shell would report.
    std::_Exit(128 + signal_number);
}

}  // namespace solvenna::shell
