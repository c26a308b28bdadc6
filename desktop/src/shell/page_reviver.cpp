/*
 * Watches the page a window shows. After an abnormal renderer end, it waits for a time that grows
 * with the deaths counted in a row, then swaps in a freshly made page.
 */
#include "page_reviver.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineView>

#include "page_revival.h"
#include "window_host.h"

namespace solvenna::shell {

PageReviver::PageReviver(WindowHost& host, QUrl url, std::function<QWebEnginePage*()> make_page)
    : QObject(&host), host_(host), url_(std::move(url)), make_page_(std::move(make_page)) {
    watch(host_.view()->page());
}

void PageReviver::watch(QWebEnginePage* page) {
    // The life span measured at the next death starts when the page is watched.
    since_load_.start();
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &PageReviver::on_terminated);
}

void PageReviver::on_terminated(QWebEnginePage::RenderProcessTerminationStatus status) {
    // A second termination while a revival waits is ignored, so only one timer is ever pending.
    if (status == QWebEnginePage::NormalTerminationStatus || revival_pending_) return;
    const auto lived = std::chrono::milliseconds(since_load_.elapsed());
    deaths_in_a_row_ = deaths_in_a_row_after(deaths_in_a_row_, lived);
    revival_pending_ = true;
    QTimer::singleShot(revival_wait(deaths_in_a_row_), this, &PageReviver::revive);
}

void PageReviver::revive() {
    revival_pending_ = false;
    // QPointer, because the dead page may be gone before the timer fires.
    QPointer<QWebEnginePage> dead = host_.view()->page();
    QWebEnginePage* fresh = make_page_();
    host_.set_page(fresh);
    // The dead page's endpoint goes with it; the shell has moved to the fresh one already.
    if (dead) dead->deleteLater();
    watch(fresh);
    fresh->load(url_);
}

}  // namespace solvenna::shell
