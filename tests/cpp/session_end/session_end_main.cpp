// `solvenna` with a session end on request: a line "end-session" on standard input does what
// Qt's Windows platform plugin does when Windows ends the session (log-off, restart,
// shut-down), and then what Windows does once that notice has been answered.
// "end-session-notice-only" leaves out the second part: the process lives on and its event loop
// ends on Qt's quit request.
//
// Qt answers the end-session notice by emitting `aboutToQuit` from inside the notice, while the
// event loop still runs, and then asks the loop to quit; Windows ends the process as soon as
// the notice returns, so the loop never gets to return.

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "shell/qt_shell_builder.h"
#include "startup.h"

namespace {

// Qt also marks aboutToQuit as emitted, in a private member out of reach here; so when the loop
// does end afterwards, it emits aboutToQuit once more, a harder case for the program than Qt's.
void answer_end_session_notice() {
    const int index = QGuiApplication::staticMetaObject.indexOfSignal("aboutToQuit()");
    QCoreApplication::instance()->qt_metacall(QMetaObject::InvokeMetaMethod, index, nullptr);
    QGuiApplication::quit();
}

// Runs once the application object exists, before the event loop starts.
void watch_standard_input() {
    auto* notifier =
        new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
    auto line = std::make_shared<std::string>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, line] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            notifier->setEnabled(false);  // end of input: nothing more will come
            return;
        }
        line->append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = line->find('\n')) != std::string::npos;) {
            const std::string request = line->substr(0, end);
            line->erase(0, end + 1);
            if (request == "end-session") {
                answer_end_session_notice();
                std::_Exit(0);
            }
            if (request == "end-session-notice-only") answer_end_session_notice();
        }
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch_standard_input)

int main() {
    return solvenna::native_entry([] { return std::make_unique<solvenna::QtShellBuilder>(); },
                                  &solvenna::platform::load_default_window_icon);
}
