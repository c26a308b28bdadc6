#pragma once

// Serves solvenna://localhost/<key> from the embedded page table.

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <optional>

#include "page_table.h"

namespace solvenna::shell {

// The page a request of the web views gets, or nullopt (not found): only GET requests of the
// own origin whose path is a key of the table and whose stream decodes.
std::optional<ServedPage> answer_page_request(const PageTable& table, const QUrl& url,
                                              const QByteArray& method);

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit PageSchemeHandler(PageTable table, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    PageTable table_;
};

}  // namespace solvenna::shell
