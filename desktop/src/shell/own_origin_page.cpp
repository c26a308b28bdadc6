/*
 * Keeps pages on the own origin by refusing every other navigation, in any frame, and writes
 * nothing for page console messages.
 */
#include "own_origin_page.h"

#include "own_origin.h"

namespace solvenna::shell {

bool OwnOriginPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    return is_own_origin(url);
}

void OwnOriginPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                             const QString&) {}

}  // namespace solvenna::shell
