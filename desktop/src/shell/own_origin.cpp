#include "own_origin.h"

#include <QWebEngineUrlScheme>

namespace solvenna::shell {

void register_own_scheme() {
    QWebEngineUrlScheme scheme(own_scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Secure: the pages get a secure context. CORS: module scripts load from the scheme.
    // No local access: the pages show untrusted chat text and never read `file:`.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool is_own_origin(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String(own_scheme) &&
           url.host() == QLatin1String(own_host) && url.port() == -1 && url.userInfo().isEmpty();
}

QUrl own_page_url(const std::string& page) {
    QUrl url;
    url.setScheme(QString::fromLatin1(own_scheme));
    url.setHost(QString::fromLatin1(own_host));
    QString path = QString::fromStdString(page);
    if (!path.startsWith(u'/')) path.prepend(u'/');
    url.setPath(path);
    return url;
}

}  // namespace solvenna::shell
