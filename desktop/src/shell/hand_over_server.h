#pragma once

// The running program's side of a hand-over: a local server (a Unix domain socket; a named pipe
// on Windows) that only the same user can reach, named from the profile folder. A later start on
// that folder sends one request line; the program shows its main window and answers one line.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class QLocalSocket;

namespace solvenna::shell {

inline constexpr char hand_over_request[] = "show\n";
inline constexpr char hand_over_answer[] = "shown\n";

// The server name of a profile folder: a hash of its path, so that it is the same for every
// start on that folder and short enough for the socket path limit.
QString hand_over_server_name(const QString& folder);

class HandOverServer : public QObject {
public:
    // `on_request` runs on this object's thread, once per request, before the answer goes out.
    explicit HandOverServer(std::function<void()> on_request, QObject* parent = nullptr);

    // Listens on `name`, after removing what a killed program left there: call it only while
    // this process holds the folder's lock. Returns an empty text on success, else the reason.
    QString listen(const QString& name);
    // The socket file or pipe that later starts connect to.
    QString full_name() const { return server_.fullServerName(); }

private:
    void take(QLocalSocket* socket);

    QLocalServer server_;
    std::function<void()> on_request_;
};

}  // namespace solvenna::shell
