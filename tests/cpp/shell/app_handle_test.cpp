#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "qt_app_handle.h"

namespace solvenna::shell {
namespace {

using namespace std::chrono_literals;

int argc = 1;
char program_name[] = "solvenna_shell_tests";
char* argv[] = {program_name, nullptr};

TEST(QtAppHandle, PostedTasksRunOnTheLoopAndNeverAfterTheShellIsGone) {
    QCoreApplication application(argc, argv);
    int ran = 0;
    auto handle = std::make_unique<QtAppHandle>(std::make_shared<AppState>(), std::nullopt);

    EXPECT_TRUE(handle->post_task(0ms, [&ran] { ++ran; }));
    EXPECT_EQ(ran, 0) << "a posted task runs later, not inside the call";
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);

    // A task still waiting when the shell is torn down refers to the handle: it must not run.
    EXPECT_TRUE(handle->post_task(0ms, [&ran] { ++ran; }));
    handle.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

TEST(QtAppHandle, RefusesTasksOnceTheLoopHasEnded) {
    QCoreApplication application(argc, argv);
    int ran = 0;
    QtAppHandle handle(std::make_shared<AppState>(), std::nullopt);
    handle.loop_ended();
    EXPECT_FALSE(handle.post_task(0ms, [&ran] { ++ran; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

TEST(QtAppHandle, AnExitRequestEndsTheLoopWithItsCode) {
    QCoreApplication application(argc, argv);
    QtAppHandle handle(std::make_shared<AppState>(), std::nullopt);
    ASSERT_TRUE(handle.post_task(0ms, [&handle] { handle.exit(3); }));
    EXPECT_EQ(QCoreApplication::exec(), 3);
    EXPECT_EQ(handle.requested_exit(), 3);
}

TEST(QtAppHandle, AnExitAfterTheLoopIsKeptForTheEndOfTheRun) {
    QCoreApplication application(argc, argv);
    QtAppHandle handle(std::make_shared<AppState>(), std::nullopt);
    handle.loop_ended();
    // The shell is being torn down with the application object still alive: the process must
    // go on to finish that, and end with the code asked for once it has.
    handle.exit(7);
    EXPECT_EQ(handle.requested_exit(), 7);
}

}  // namespace
}  // namespace solvenna::shell
