#pragma once

// The object that one page's bridge shim talks to over Qt WebChannel.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <nlohmann/json.hpp>

#include "bridge_router.h"

namespace solvenna::shell {

class BridgeEndpoint : public QObject {
    Q_OBJECT
public:
    BridgeEndpoint(std::string label, QWebEnginePage* page, const BridgeRouter& router,
                   BridgeHost& host, QObject* parent = nullptr);

    // Answers one request; the answer is the JSON text of answer_json().
    Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);

    // True when the page now shows a document of the program's own origin.
    bool serves_own_origin() const;
    // Sends an event to the page, in the order of the calls.
    void deliver(std::string_view event, const nlohmann::json& payload);

signals:
    void delivered(const QString& event, const QString& payload_json);

private:
    std::string label_;
    QPointer<QWebEnginePage> page_;
    const BridgeRouter& router_;
    BridgeHost& host_;
};

}  // namespace solvenna::shell
