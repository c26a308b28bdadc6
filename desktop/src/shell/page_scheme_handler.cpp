#include "page_scheme_handler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include "own_origin.h"

namespace solvenna::shell {

std::optional<ServedPage> answer_page_request(const PageTable& table, const QUrl& url,
                                              const QByteArray& method) {
    if (method != "GET" || !is_own_origin(url)) return std::nullopt;
    // The key is the path as requested, compared whole; only QUrl's normalisation of
    // unreserved characters applies.
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    return serve_page(table, std::string_view(path.constData(), std::size_t(path.size())));
}

PageSchemeHandler::PageSchemeHandler(PageTable table, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table) {}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    auto page = answer_page_request(table_, job->requestUrl(), job->requestMethod());
    if (!page) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the buffer and drops it when the reply has been read.
    auto* body = new QBuffer(job);
    body->setData(reinterpret_cast<const char*>(page->body.data()), qsizetype(page->body.size()));
    job->reply(QByteArray::fromStdString(page->content_type), body);
}

}  // namespace solvenna::shell
