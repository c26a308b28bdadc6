#include "hand_over_server.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace solvenna::shell {

namespace {

// Longer than any request of this program: a peer that sends more is something else.
constexpr qint64 longest_request = 64;

}  // namespace

QString hand_over_server_name(const QString& folder) {
    const QByteArray digest =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("solvenna-") + QString::fromLatin1(digest.left(32));
}

HandOverServer::HandOverServer(std::function<void()> on_request, QObject* parent)
    : QObject(parent), on_request_(std::move(on_request)) {
    // Another user's program must not be able to reach this one.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) take(socket);
    });
}

QString HandOverServer::listen(const QString& name) {
    // A killed program leaves its socket file behind, and listen() would then fail.
    QLocalServer::removeServer(name);
    if (server_.listen(name)) return {};
    return server_.errorString();
}

void HandOverServer::take(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > longest_request) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        if (socket->readLine(longest_request + 1) != hand_over_request) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // Queued behind whatever the event loop has to do first, so that a request that comes
        // while the program starts finds its windows made.
        QMetaObject::invokeMethod(
            socket,
            [this, socket] {
                on_request_();
                socket->write(hand_over_answer);
                // Goes once the answer is written.
                socket->disconnectFromServer();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace solvenna::shell
