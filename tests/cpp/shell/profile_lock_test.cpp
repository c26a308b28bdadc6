#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <thread>

#include "hand_over_server.h"
#include "qt_profile_lock.h"
#include "start_decision.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace solvenna::shell {
namespace {

using namespace std::chrono_literals;
using Claim = ProfileLock::Claim;

int argc = 1;
char program_name[] = "solvenna_shell_tests";
char* argv[] = {program_name, nullptr};

// The lock file that QtProfileLock keeps in the folder, as another process would take it.
QString lock_path(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("solvenna.lock"));
}

#ifndef _WIN32
TEST(QtProfileLock, TakesOverTheLockOfAKilledProgram) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        QLockFile held(lock_path(folder));
        held.setStaleLockTime(0);
        if (!held.tryLock(0)) _exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child took no lock";
    ASSERT_TRUE(QFileInfo::exists(lock_path(folder))) << "a killed program leaves its lock file";

    QString server_name;
    QtProfileLock lock(folder.path(), [&](const QString& name) { server_name = name; });
    std::string error;
    EXPECT_EQ(lock.claim(error), Claim::Taken) << error;
    EXPECT_FALSE(server_name.isEmpty());
}
#endif

// The lock file of a program that runs (this process) and has held its folder for an hour, as
// a file system without native file locks (a network drive) keeps it: only the file's content
// then tells a running holder from a dead one.
void write_old_lock_of_this_process(const QTemporaryDir& folder) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QLockFile model(scratch.filePath(QStringLiteral("model.lock")));
    ASSERT_TRUE(model.tryLock(0));
    QFile written(model.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray content = written.readAll();
    written.close();
    model.unlock();

    QFile file(lock_path(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
    // Written out first: the write would otherwise set the time anew when the file closes.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
}

TEST(QtProfileLock, ALockFileThatNamesNoHolderBlocksOnlyWhileItIsBeingWritten) {
    const struct {
        const char* name;
        qint64 age_seconds;
        Claim expected;
    } cases[] = {
        {"left empty by a power cut an hour ago", 3600, Claim::Taken},
        {"just made by a starting program", 0, Claim::HeldByOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QFile file(lock_path(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-c.age_seconds),
                                     QFileDevice::FileModificationTime));
        file.close();

        QtProfileLock lock(folder.path(), {});
        std::string error;
        EXPECT_EQ(lock.claim(error), c.expected) << error;
    }
}

TEST(QtProfileLock, AHeldFolderWhoseProgramDoesNotAnswerGivesTheFatalPath) {
    struct Case {
        const char* name;
        bool listening;
        std::string reason;
    };
    const Case cases[] = {
        {"nothing listens", false, "no connection within 200 ms"},
        {"a listener that never answers (a hung program)", true, "no answer within 200 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoreApplication application(argc, argv);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        write_old_lock_of_this_process(folder);
        const QString name = hand_over_server_name(QFileInfo(folder.path()).canonicalFilePath());
        int requests = 0;
        HandOverServer server([&requests] { ++requests; });
        if (c.listening) {
            ASSERT_EQ(server.listen(name), QString());
        }

        bool taken = false;
        QtProfileLock lock(
            folder.path(), [&](const QString&) { taken = true; }, 200ms);
        // Nothing runs the event loop here: the server hears the request but cannot answer.
        const StartDecision decision = decide_start(lock);
        EXPECT_EQ(decision.kind, StartDecision::Kind::Fail);
        EXPECT_EQ(
            decision.message,
            "Solvenna already runs on this page storage folder and did not answer: " + c.reason);
        EXPECT_FALSE(taken);
        EXPECT_EQ(requests, 0);
        EXPECT_TRUE(QFileInfo::exists(lock_path(folder))) << "the holder's lock was taken away";
    }
}

TEST(QtProfileLock, AStartWhileTheProgramQuitsRunsOnceTheFolderIsFree) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    QString name;
    auto quitting =
        std::make_unique<QtProfileLock>(folder.path(), [&](const QString& taken) { name = taken; });
    std::string error;
    ASSERT_EQ(quitting->claim(error), Claim::Taken) << error;
    // A program whose event loop has ended: its server still takes connections, answers none.
    auto listener = std::make_unique<QLocalServer>();
    ASSERT_TRUE(listener->listen(name));

    bool taken = false;
    QtProfileLock next(
        folder.path(), [&](const QString&) { taken = true; }, 2000ms);
    StartDecision decision;
    std::thread start([&] { decision = decide_start(next); });
    // The tear-down ends: the server goes, closing the start's connection, then the lock.
    std::this_thread::sleep_for(300ms);
    listener.reset();
    quitting.reset();
    start.join();

    EXPECT_EQ(decision.kind, StartDecision::Kind::Run) << decision.message;
    EXPECT_TRUE(taken);
}

TEST(QtProfileLock, TheRunningProgramShowsItselfAndAnswersASecondStart) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    QString name;
    QtProfileLock first(folder.path(), [&](const QString& taken) { name = taken; });
    std::string error;
    ASSERT_EQ(first.claim(error), Claim::Taken) << error;
    int requests = 0;
    HandOverServer server([&requests] { ++requests; });
    ASSERT_EQ(server.listen(name), QString());
#ifndef _WIN32
    // Only the same user may ask the program for anything.
    EXPECT_EQ(QFileInfo(server.full_name()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
#endif

    // The second start blocks while it waits; the first answers from its event loop.
    QtProfileLock second(folder.path(), {});
    std::atomic<bool> asked{false};
    StartDecision decision;
    std::thread start([&] {
        decision = decide_start(second);
        asked = true;
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    // Only keeps a broken build from hanging the run.
    QTimer::singleShot(20000, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    start.join();

    ASSERT_TRUE(asked);
    EXPECT_EQ(decision.kind, StartDecision::Kind::HandOver) << decision.message;
    EXPECT_EQ(requests, 1);
}

}  // namespace
}  // namespace solvenna::shell
