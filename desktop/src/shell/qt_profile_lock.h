#pragma once

// The profile folder's lock with Qt's own means: a QLockFile inside the folder, held for the
// whole run, and the running program's hand-over server (hand_over_server.h) for a later start.

#include <QLockFile>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "window_shell.h"

namespace solvenna::shell {

// How long a second start waits for the running program: to listen (it may still be starting)
// and to answer.
inline constexpr std::chrono::milliseconds hand_over_wait{5000};

class QtProfileLock : public ProfileLock {
public:
    // `on_taken` gets the hand-over server name once the folder is this process's.
    QtProfileLock(QString folder, std::function<void(const QString& server_name)> on_taken,
                  std::chrono::milliseconds wait = hand_over_wait);

    Claim claim(std::string& error) override;
    bool ask_holder_to_show(std::string& error) override;

private:
    QString folder_;
    std::function<void(const QString&)> on_taken_;
    std::chrono::milliseconds wait_;
    QString server_name_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace solvenna::shell
