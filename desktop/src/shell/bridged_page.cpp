/*
 * Builds one window's page with its bridge. The page owns its web channel and the endpoint, and
 * the channel publishes the endpoint to page scripts under the name "shell".
 */
#include "bridged_page.h"

#include <QWebChannel>
#include <QWebEngineScript>

#include "bridge_endpoint.h"
#include "own_origin_page.h"

namespace solvenna::shell {

BridgedPage make_bridged_page(const std::string& label, QWebEngineProfile& profile,
                              const BridgeRouter& router, BridgeHost& host) {
    auto* page = new OwnOriginPage(&profile);
    auto* channel = new QWebChannel(page);
    auto* endpoint = new BridgeEndpoint(label, page, router, host, page);
    channel->registerObject(QStringLiteral("shell"), endpoint);
    // MainWorld: the channel is reachable from the page's own scripts.
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    return {page, endpoint};
}

}  // namespace solvenna::shell
