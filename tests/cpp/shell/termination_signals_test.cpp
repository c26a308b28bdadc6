#include "termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QTimer>

namespace solvenna::shell {
namespace {

int argc = 1;
char program_name[] = "solvenna_shell_tests";
char* argv[] = {program_name, nullptr};

TEST(TerminationSignals, ATerminationRequestEndsTheEventLoopInsteadOfTheProcess) {
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        QCoreApplication application(argc, argv);
        int code = 0;
        {
            const TerminationSignals termination;
            ASSERT_TRUE(termination.installed());
            QTimer::singleShot(0, &application, [signal_number] { ::raise(signal_number); });
            // Only keeps a broken build from hanging the run.
            QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(-1); });
            code = application.exec();
            EXPECT_EQ(termination.received(), signal_number);
        }
        EXPECT_EQ(code, 128 + signal_number);
    }
}

TEST(TerminationSignals, LeavesTheEarlierHandlersInPlaceWhenItGoes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before_hup {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before_hup), 0);
    {
        QCoreApplication application(argc, argv);
        const TerminationSignals termination;
        ASSERT_TRUE(termination.installed());
        EXPECT_EQ(termination.received(), 0);
    }
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGHUP, &before_hup, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST(TerminationSignalsDeathTest, TheProcessStillEndsByTheSignalThatWasSent) {
    EXPECT_EXIT(end_by_signal(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(end_by_signal(SIGINT), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace solvenna::shell
