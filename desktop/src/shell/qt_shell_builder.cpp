#include "qt_shell_builder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "bridged_page.h"
#include "hand_over_server.h"
#include "own_origin.h"
#include "page_reviver.h"
#include "page_scheme_handler.h"
#include "qt_app_handle.h"
#include "qt_profile_lock.h"
#include "termination_signals.h"
#include "web_engine_shutdown.h"

// The bridge shim lives in this static library; its resources must be pulled in by hand.
static void load_bridge_resources() { Q_INIT_RESOURCE(bridge); }

namespace solvenna::shell {

namespace {

QString read_resource(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The folder named by the identifier in the user's local application-data folder.
QString profile_folder(const std::string& identifier) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QString::fromStdString(identifier));
}

// True while the application object is being made: a fatal Qt error then means the shell
// could not be built (no display, no platform plugin).
bool building_application = false;

// The program writes no log of its own: standard error carries only fatal start-up errors.
// Qt's and the web engine's diagnostics are dropped.
void drop_diagnostics(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) return;
    if (building_application) {
        // Qt aborts after a fatal message; end the way every other failure to build the shell
        // ends instead of with a crash.
        std::fprintf(stderr, "error while running Solvenna: %s\n",
                     qUtf8Printable(message.simplified()));
        std::fflush(stderr);
        std::_Exit(101);
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

}  // namespace

QString bridge_script_source(QString& error) {
    load_bridge_resources();
    const QString channel = read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"), error);
    if (!error.isEmpty()) return {};
    QString shim = read_resource(QStringLiteral(":/solvenna/bridge/shell-bridge.js"), error);
    if (!error.isEmpty()) return {};
    // The shim carries the channel library inside its own function, so the page's global
    // scope gets nothing but the bridge.
    const QString marker = QStringLiteral("/* @qwebchannel.js@ */");
    if (!shim.contains(marker)) {
        error = QStringLiteral("the shell bridge shim has no place for qwebchannel.js");
        return {};
    }
    return shim.replace(marker, channel);
}

std::unique_ptr<ProfileLock> QtShellBuilder::profile_lock(const std::string& identifier) {
    return std::make_unique<QtProfileLock>(profile_folder(identifier),
                                           [this](const QString& name) { hand_over_name_ = name; });
}

RunOutcome QtShellBuilder::build_and_run(AppContext context) {
    RunOutcome outcome = run_shell(std::move(context));
    // Everything is torn down and the page storage written: end the way the sender expects.
    if (const int signal_number = first_termination_signal()) end_by_signal(signal_number);
    return outcome;
}

RunOutcome QtShellBuilder::run_shell(AppContext context) {
    if (!state_) state_ = std::make_shared<AppState>();

    qInstallMessageHandler(&drop_diagnostics);
    // The scheme must be known before the application object exists.
    register_own_scheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char program_name[] = "solvenna";
    static char* argv[] = {program_name, nullptr};
    building_application = true;
    QApplication application(argc, argv);
    building_application = false;
    // Closing a window only hides it; the program runs in the tray.
    application.setQuitOnLastWindowClosed(false);
    const TerminationSignals termination;

    std::optional<QIcon> window_icon;
    if (context.default_window_icon) {
        QImage image = image_from_icon(*context.default_window_icon);
        if (!image.isNull()) window_icon = QIcon(QPixmap::fromImage(image));
    }

    QString error;
    const QString bridge_source = bridge_script_source(error);
    if (bridge_source.isEmpty()) {
        return {RunOutcome::Kind::FacilityFailed, 101,
                "the shell bridge could not be registered: " + error.toStdString()};
    }

    // One persistent profile for both windows, so the pages share their storage and keep it
    // between runs.
    const QString folder = profile_folder(context.identifier);
    if (!QDir().mkpath(folder)) {
        return {RunOutcome::Kind::Error, 101,
                "cannot create the page storage folder " + folder.toStdString()};
    }
    auto* profile = new QWebEngineProfile(QString::fromStdString(context.identifier), &application);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(QDir(folder).filePath(QStringLiteral("Cache")));
    profile->installUrlSchemeHandler(own_scheme, new PageSchemeHandler(context.pages, profile));
    // Page settings of the profile reach every page made from it, including a page made anew
    // later. Sound without a user gesture: the alert beep must play although nobody touches
    // the console, which usually sits in the tray.
    profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    QWebEngineScript bridge_script;
    bridge_script.setName(QStringLiteral("solvenna-shell-bridge"));
    bridge_script.setSourceCode(bridge_source);
    bridge_script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge_script.setWorldId(QWebEngineScript::MainWorld);
    bridge_script.setRunsOnSubFrames(false);
    profile->scripts()->insert(bridge_script);

    const BridgeRouter router(context.permissions, context.product_name, context.version.text(),
                              context.identifier, context.default_window_icon, commands_);
    RunOutcome outcome{RunOutcome::Kind::Exited, 0, {}};
    {
        QtAppHandle app(state_, context.default_window_icon);
        // A server that cannot listen leaves later starts on this folder without an answer (they
        // end fatally); the guard itself runs on.
        HandOverServer hand_over([this, &app] {
            if (second_start_) second_start_(app);
        });
        if (!hand_over_name_.isEmpty()) (void)hand_over.listen(hand_over_name_);

        // Pages go before the profile they use. The profile hands what the pages stored to the
        // web engine's own threads as it goes; the engine finishes writing it when it shuts down.
        bool torn_down = false;
        const auto tear_down = [&] {
            if (std::exchange(torn_down, true)) return;
            app.loop_ended();
            app.close_all();
            delete std::exchange(profile, nullptr);
        };
        // At a Windows session end Qt emits aboutToQuit from inside the end-session notice, and
        // Windows ends the process the moment the notice returns: the event loop never returns,
        // so everything that writes page storage has to be done here, the web engine included,
        // which writes out what the profile left on its own threads. The program's own ways out
        // (the tray's "quit", a termination signal, a failed setup) tear down after the loop
        // instead: from Qt 6.5 on aboutToQuit comes from inside their exit request, in the
        // middle of the tray's own handler.
        const auto ended_by_own_request = [&] {
            return app.requested_exit() || first_termination_signal() != 0 ||
                   outcome.kind != RunOutcome::Kind::Exited;
        };
        // Made after the locals the connection uses, so the connection goes before them.
        const QObject quit_watch;
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &quit_watch, [&] {
            if (ended_by_own_request() || torn_down) return;
            tear_down();
            shut_web_engine_down_now();
        });

        QTimer::singleShot(0, &application, [&] {
            if (torn_down) return;  // a session end that came before the first event
            for (const WindowDefinition& definition : context.windows) {
                if (!definition.create_at_start) continue;
                const std::string label = definition.label;
                const BridgedPage first = make_bridged_page(label, *profile, router, app);

                auto* host = new WindowHost(definition, first.page);
                if (window_icon) host->setWindowIcon(*window_icon);
                auto window = std::make_unique<QtShellWindow>(definition.label, host);
                QtShellWindow* shell_window = window.get();
                host->on_close_request([this, shell_window] {
                    WindowEvent event(WindowEvent::Kind::CloseRequested);
                    for (const WindowEventHandler& handler : window_handlers_) {
                        handler(*shell_window, event);
                    }
                    return !event.close_prevented();
                });
                app.add_window(std::move(window), first.endpoint);
                new PageReviver(*host, own_page_url(definition.page),
                                [&app, &router, profile, label]() -> QWebEnginePage* {
                                    const BridgedPage made =
                                        make_bridged_page(label, *profile, router, app);
                                    app.set_endpoint(label, made.endpoint);
                                    return made.page;
                                });
                first.page->load(own_page_url(definition.page));
                host->draw_while_hidden();
            }
            if (setup_) {
                OpResult result = setup_(app);
                if (!result.ok) {
                    outcome = {RunOutcome::Kind::SetupFailed, 101, result.error};
                    QCoreApplication::exit(101);
                }
            }
        });

        const int code = application.exec();
        tear_down();
        // An exit asked for while the shell was being torn down decides the code as well.
        if (outcome.kind == RunOutcome::Kind::Exited) {
            outcome.exit_code = app.requested_exit().value_or(code);
        }
    }
    return outcome;
}

}  // namespace solvenna::shell
