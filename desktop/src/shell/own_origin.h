#pragma once

// The program's own origin, solvenna://localhost/, from which every page is served.

#include <QString>
#include <QUrl>
#include <string>

namespace solvenna::shell {

inline constexpr char own_scheme[] = "solvenna";
inline constexpr char own_host[] = "localhost";

// Registers the scheme with Qt WebEngine; must run before the application object exists.
void register_own_scheme();

// True for URLs of the own origin: the scheme and host above, no port, no user info.
bool is_own_origin(const QUrl& url);

// solvenna://localhost/<page> for a page path relative to the origin ("settings.html").
QUrl own_page_url(const std::string& page);

}  // namespace solvenna::shell
