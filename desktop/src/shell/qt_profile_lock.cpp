#include "qt_profile_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include "hand_over_server.h"
#include "platform/platform.h"

namespace solvenna::shell {

namespace {

constexpr char lock_file_name[] = "solvenna.lock";
constexpr std::chrono::milliseconds nameless_lock_age{2000};

struct Attempt {
    enum Outcome { Answered, Unanswered, Refused } outcome;
    std::string reason;
};

// One connection to the holder: the request, then its answer, until `deadline` at the latest.
Attempt ask_once(const QString& server_name, const QDeadlineTimer& deadline,
                 std::chrono::milliseconds wait) {
    const std::string waited = std::to_string(wait.count()) + " ms";
    QLocalSocket socket;
    socket.connectToServer(server_name);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return {Attempt::Unanswered, "no connection within " + waited};
    }
    socket.write(hand_over_request);
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return {Attempt::Unanswered, socket.state() == QLocalSocket::UnconnectedState
                                             ? "the connection closed without an answer"
                                             : "no answer within " + waited};
        }
    }
    if (socket.readLine() != hand_over_answer) {
        return {Attempt::Refused, "an answer that is not the program's"};
    }
    return {Attempt::Answered, {}};
}

}  // namespace

QtProfileLock::QtProfileLock(QString folder, std::function<void(const QString&)> on_taken,
                             std::chrono::milliseconds wait)
    : folder_(std::move(folder)), on_taken_(std::move(on_taken)), wait_(wait) {}

ProfileLock::Claim QtProfileLock::claim(std::string& error) {
    if (!QDir().mkpath(folder_)) {
        error = "cannot create " + folder_.toStdString();
        return Claim::Failed;
    }
    // Every way to the folder (a link, a relative path) must meet the same program.
    const QString canonical = QFileInfo(folder_).canonicalFilePath();
    server_name_ = hand_over_server_name(canonical);
    lock_ = std::make_unique<QLockFile>(QDir(canonical).filePath(QLatin1String(lock_file_name)));
    // Only a holder that no longer runs makes the lock stale. Qt's default also counts a lock
    // older than 30 seconds as stale, and where the file system keeps no native lock on the file
    // (a network drive) a second start would then take the folder from a running program.
    lock_->setStaleLockTime(0);
    bool taken = lock_->tryLock(0);
    // A lock file that names no holder (a power cut between its making and its writing) is never
    // stale to Qt without an age limit and would block every start. A holder writes it at once,
    // so one that has stayed empty a while is left over; Qt removes it only where no running
    // program holds the file's native lock.
    if (!taken && lock_->error() == QLockFile::LockFailedError &&
        !lock_->getLockInfo(nullptr, nullptr, nullptr) &&
        QFileInfo(lock_->fileName()).lastModified().msecsTo(QDateTime::currentDateTime()) >
            nameless_lock_age.count() &&
        lock_->removeStaleLockFile()) {
        taken = lock_->tryLock(0);
    }
    if (taken) {
        if (on_taken_) on_taken_(server_name_);
        return Claim::Taken;
    }
    switch (lock_->error()) {
        case QLockFile::LockFailedError:
            return Claim::HeldByOther;
        case QLockFile::PermissionError:
            error = "no permission to write " + lock_->fileName().toStdString();
            return Claim::Failed;
        default:
            error = "cannot write " + lock_->fileName().toStdString();
            return Claim::Failed;
    }
}

bool QtProfileLock::ask_holder_to_show(std::string& error) {
    qint64 holder = 0;
    if (lock_ && lock_->getLockInfo(&holder, nullptr, nullptr)) {
        // Without it Windows only flashes the running program's task bar button.
        (void)platform::allow_set_foreground(holder);
    }
    // Qt's I/O classes are made to run with an application object, and a start that hands over
    // has none yet: it makes nothing of the shell.
    static int argc = 1;
    static char program_name[] = "solvenna";
    static char* argv[] = {program_name, nullptr};
    std::unique_ptr<QCoreApplication> core;
    if (!QCoreApplication::instance()) core = std::make_unique<QCoreApplication>(argc, argv);

    const QDeadlineTimer deadline(wait_.count());
    // The holder listens only once its shell is built, and one that is ending closes a
    // connection unanswered: keep trying until the deadline.
    for (;;) {
        const Attempt attempt = ask_once(server_name_, deadline, wait_);
        if (attempt.outcome == Attempt::Answered) return true;
        if (attempt.outcome == Attempt::Refused || deadline.hasExpired()) {
            error = attempt.reason;
            return false;
        }
        QThread::msleep(50);
    }
}

}  // namespace solvenna::shell
