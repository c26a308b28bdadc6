#pragma once

// The page of one window with its bridge: a page of the shared profile, its own web channel and
// the endpoint the channel publishes. Made so at start-up and again for a page made afresh, so
// whatever the profile holds (its scripts, among them the bridge, and its settings) reaches
// every page alike.

#include <string>

class QWebEnginePage;
class QWebEngineProfile;

namespace solvenna::shell {

class BridgeEndpoint;
class BridgeRouter;
class BridgeHost;

struct BridgedPage {
    // A page that stays on the program's own origin.
    QWebEnginePage* page;
    // Owned by the page.
    BridgeEndpoint* endpoint;
};

// The page has no parent yet; the window's host adopts it.
BridgedPage make_bridged_page(const std::string& label, QWebEngineProfile& profile,
                              const BridgeRouter& router, BridgeHost& host);

}  // namespace solvenna::shell
