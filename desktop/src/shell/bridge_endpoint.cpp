/*
 * Connects one web page to the shell's router. invoke packs a call from the page into a
 * BridgeRequest, which carries the endpoint's label and whether the page currently shows the
 * program's own origin. It routes that request and returns the answer as JSON text. deliver sends
 * events the other way, through the delivered signal.
 */
#include "bridge_endpoint.h"

#include "own_origin.h"

namespace solvenna::shell {

BridgeEndpoint::BridgeEndpoint(std::string label, QWebEnginePage* page, const BridgeRouter& router,
                               BridgeHost& host, QObject* parent)
    : QObject(parent), label_(std::move(label)), page_(page), router_(router), host_(host) {}

// page_ is a QPointer, so once the page is gone this returns false and its requests count as
// coming from a foreign origin.
bool BridgeEndpoint::serves_own_origin() const { return page_ && is_own_origin(page_->url()); }

QString BridgeEndpoint::invoke(const QString& name, const QString& args_json) {
    const QByteArray name_utf8 = name.toUtf8();
    const QByteArray args_utf8 = args_json.toUtf8();
    // The views point into name_utf8 and args_utf8, which stay alive until route has returned.
    BridgeRequest request{label_, serves_own_origin(),
                          std::string_view(name_utf8.constData(), std::size_t(name_utf8.size())),
                          std::string_view(args_utf8.constData(), std::size_t(args_utf8.size()))};
    return QString::fromStdString(answer_json(router_.route(host_, request)));
}

void BridgeEndpoint::deliver(std::string_view event, const nlohmann::json& payload) {
    emit delivered(QString::fromUtf8(event.data(), qsizetype(event.size())),
                   QString::fromStdString(
                       payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

}  // namespace solvenna::shell
