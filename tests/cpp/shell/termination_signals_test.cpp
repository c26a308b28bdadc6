/*
 * Tests the shell's handling of termination signals at two levels: the timing rule of
 * classify_termination_request as a plain function, and the installed watcher in death tests. In
 * those tests a child process raises signals while a Qt event loop runs. The loop must end, the
 * code after it must run, and the process must then die by the first signal it received. Other
 * cases cover a late request that ends a hung shutdown, a signal ignored before start, and
 * end_by_signal with the signal blocked.
 */
#include "termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

namespace solvenna::shell {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

int argc = 1;
char program_name[] = "solvenna_shell_tests";
char* argv[] = {program_name, nullptr};

// The cases put the boundary two seconds after the first request: with the first at 7 s, a request
// at 9 s minus 1 ns is still repeated, and one at exactly 9 s means the end hangs.
TEST(TerminationRequests, AreJudgedByTheTimeSinceTheFirstOne) {
    const struct {
        std::optional<nanoseconds> first;
        nanoseconds now;
        TerminationRequest expected;
    } cases[] = {
        {std::nullopt, seconds(7), TerminationRequest::first},
        {seconds(7), seconds(7), TerminationRequest::repeated},
        {seconds(7), seconds(7) + std::chrono::milliseconds(7), TerminationRequest::repeated},
        {seconds(7), seconds(9) - nanoseconds(1), TerminationRequest::repeated},
        {seconds(7), seconds(9), TerminationRequest::ending_hangs},
        {seconds(7), seconds(60), TerminationRequest::ending_hangs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.count());
        EXPECT_EQ(classify_termination_request(c.first, c.now), c.expected);
    }
}

// The handlers and the first request belong to the whole process: each case below runs in a
// process of its own, started afresh.
class TerminationSignalsDeathTest : public ::testing::Test {
protected:
    // The threadsafe style runs each death test in a fresh run of the test binary instead of a
    // plain fork of this process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The program's end in small: signals sent while the event loop runs, then whatever comes after
// the loop, then the end by the first signal.
[[noreturn]] void run_until_terminated(const std::vector<int>& sent) {
    QCoreApplication application(argc, argv);
    const TerminationSignals termination;
    // Exit code 2 can never match KilledBySignal, so a watcher that is not installed fails the
    // case.
    if (!termination.installed()) {
        std::fputs("the watcher is not installed\n", stderr);
        ::_exit(2);
    }
    // A zero timer raises the signals only once exec has started the loop.
    QTimer::singleShot(0, &application, [&sent] {
        for (const int signal_number : sent) ::raise(signal_number);
    });
    // Only keeps a broken build from hanging the run.
    QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(-1); });
    const int code = application.exec();
    std::fprintf(stderr, "the loop ended with %d\n", code);
    // Reached only after exec returns; dying by the recorded first signal lets the parent's
    // KilledBySignal check which signal counted as first.
    end_by_signal(first_termination_signal());
}

TEST_F(TerminationSignalsDeathTest, EndTheLoopAndThenTheProcessByTheFirstSignal) {
    const struct {
        std::vector<int> sent;
        int first;
    } cases[] = {
        {{SIGTERM}, SIGTERM},
        {{SIGINT}, SIGINT},
        {{SIGHUP}, SIGHUP},
        // A closed terminal: the shell's SIGHUP, then the kernel's.
        {{SIGHUP, SIGHUP}, SIGHUP},
        {{SIGTERM, SIGTERM}, SIGTERM},
        {{SIGHUP, SIGTERM}, SIGHUP},
        {{SIGINT, SIGTERM, SIGHUP}, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sent));
        // The loop's exit code is 128 plus the signal number, so for SIGTERM (15 on Linux) stderr
        // must contain "the loop ended with 143".
        const std::string orderly_end = "the loop ended with " + std::to_string(128 + c.first);
        EXPECT_EXIT(run_until_terminated(c.sent), ::testing::KilledBySignal(c.first), orderly_end);
    }
}

TEST_F(TerminationSignalsDeathTest, ARequestAfterTheGraceTimeEndsAHungEndAtOnce) {
    auto hung_end = [] {
        QCoreApplication application(argc, argv);
        const TerminationSignals termination;
        // SIGTERM at 100 s becomes the first request, and SIGINT one second later falls within the
        // grace time, so both calls return and the message is printed. The SIGHUP at exactly the
        // grace time after the first kills the process at once, so stderr must end before "still
        // running".
        take_termination_request(SIGTERM, seconds(100));
        take_termination_request(SIGINT, seconds(101));
        std::fputs("a request within the grace time was dropped\n", stderr);
        // As inside the handler of the request that comes too late, where it is blocked.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        take_termination_request(SIGHUP, seconds(100) + termination_grace);
        std::fputs("still running\n", stderr);
        ::_exit(0);
    };
    EXPECT_EXIT(hung_end(), ::testing::KilledBySignal(SIGHUP), "was dropped\n$");
}

TEST_F(TerminationSignalsDeathTest, ASignalIgnoredAtStartStaysIgnored) {
    auto ignored = [] {
        ::signal(SIGHUP, SIG_IGN);
        QCoreApplication application(argc, argv);
        const TerminationSignals termination;
        ::raise(SIGHUP);
        // SIGHUP was ignored before the watcher existed: it must still be SIG_IGN and the raise
        // must record no first request, or else exit code 1 fails the test.
        struct sigaction now {};
        ::sigaction(SIGHUP, nullptr, &now);
        if (now.sa_handler != SIG_IGN || first_termination_signal() != 0) ::_exit(1);
        // The others are still watched.
        ::raise(SIGTERM);
        std::fprintf(stderr, "first request: %d\n", first_termination_signal());
        ::_exit(0);
    };
    EXPECT_EXIT(ignored(), ::testing::ExitedWithCode(0),
                "first request: " + std::to_string(SIGTERM));
}

TEST_F(TerminationSignalsDeathTest, TheProcessEndsByTheSignalEvenWhereItIsBlocked) {
    // The empty regex accepts any stderr, so only the killing signal is checked, first with it
    // unblocked and then with SIGINT blocked in the calling thread.
    EXPECT_EXIT(end_by_signal(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
    auto blocked = [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        end_by_signal(SIGINT);
    };
    EXPECT_EXIT(blocked(), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace solvenna::shell
