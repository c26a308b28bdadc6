/*
 * Keeps the shell's windows, each with the bridge endpoint of its page, and the tray icons, and
 * answers both the program's handlers and the bridge from them. Windows are found by label only
 * while they still have a host. Events reach only endpoints that serve the own origin. Posted
 * tasks are single-shot timers owned by task_owner_, so tasks that have not run are dropped with
 * the handle. close_all deletes the hosts before the lists are cleared; the call from the
 * destructor then finds them empty.
 */
#include "qt_app_handle.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include "bridge_endpoint.h"
#include "qt_screens.h"

namespace solvenna::shell {

using nlohmann::json;

QtAppHandle::QtAppHandle(std::shared_ptr<AppState> state, std::optional<IconImage> default_icon)
    : state_(std::move(state)),
      default_icon_(std::move(default_icon)),
      task_owner_(std::make_unique<QObject>()) {}

QtAppHandle::~QtAppHandle() { close_all(); }

void QtAppHandle::close_all() {
    trays_.clear();
    for (Entry& entry : windows_) {
        // Deleting the host widget closes its native window; the QtShellWindow itself goes with
        // windows_.clear().
        if (WindowHost* host = entry.window->host()) delete host;
    }
    windows_.clear();
}

void QtAppHandle::add_window(std::unique_ptr<QtShellWindow> window, BridgeEndpoint* endpoint) {
    windows_.push_back({std::move(window), endpoint});
}

// Every entry with the label is updated; with no match nothing changes.
void QtAppHandle::set_endpoint(std::string_view label, BridgeEndpoint* endpoint) {
    for (Entry& entry : windows_) {
        if (entry.window->label() == label) entry.endpoint = endpoint;
    }
}

QtShellWindow* QtAppHandle::find(std::string_view label) const {
    for (const Entry& entry : windows_) {
        // A window whose host is gone counts as not found, so the label of a closed window gives
        // nullptr.
        if (entry.window->label() == label && entry.window->host()) return entry.window.get();
    }
    return nullptr;
}

ShellWindow* QtAppHandle::window(std::string_view label) { return find(label); }

std::vector<ScreenArea> QtAppHandle::screens() const { return screen_areas(); }

TrayIcon* QtAppHandle::tray(std::string_view id) {
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second.get();
}

OpResult QtAppHandle::add_tray(TrayDefinition definition) {
    // A duplicate id is refused and the existing icon stays.
    if (trays_.count(definition.id)) {
        return OpResult::failure("a tray icon with the id " + definition.id + " already exists");
    }
    // The key is copied first because definition is moved into the icon within the same call.
    std::string id = definition.id;
    trays_.emplace(std::move(id), std::make_unique<QtTrayIcon>(*this, std::move(definition)));
    return OpResult::success();
}

OpResult QtAppHandle::emit_event(std::string_view event, const json& payload) {
    // The result is always success, even when no window qualifies.
    for (const Entry& entry : windows_) {
        if (entry.endpoint && entry.endpoint->serves_own_origin()) {
            entry.endpoint->deliver(event, payload);
        }
    }
    return OpResult::success();
}

OpResult QtAppHandle::emit_to(std::string_view target, std::string_view event,
                              const json& payload) {
    // An unknown label still reports success: nothing is delivered.
    for (const Entry& entry : windows_) {
        if (entry.window->label() == target && entry.endpoint &&
            entry.endpoint->serves_own_origin()) {
            entry.endpoint->deliver(event, payload);
        }
    }
    return OpResult::success();
}

bool QtAppHandle::post_task(std::chrono::milliseconds delay, std::function<void()> task) {
    // After loop_ended, false tells the caller the task will never run.
    if (!loop_running_) return false;
    // A negative delay is clamped to zero, e.g. -5 ms runs at the next pass of the event loop.
    QTimer::singleShot(std::max<std::chrono::milliseconds>(delay, std::chrono::milliseconds(0)),
                       task_owner_.get(), std::move(task));
    return true;
}

void QtAppHandle::exit(int code) {
    requested_exit_ = code;
    // Once the loop has ended the shell is being torn down. Ending the process from here would
    // run static destructors and exit handlers with the application object, the web profile and
    // the pages still alive; the run ends with this code as soon as they are gone instead.
    if (loop_running_) QCoreApplication::exit(code);
}

std::optional<CommandAnswer> QtAppHandle::window_query(std::string_view label,
                                                       std::string_view operation) {
    QtShellWindow* window = find(label);
    // A missing window gives a failure answer, not nullopt, which is kept for a query the shell
    // does not offer.
    if (!window) return CommandAnswer::failure("window " + std::string(label) + " not found");
    WindowHost* host = window->host();
    // Inner geometry in physical pixels. The host's logical rectangle is converted through the
    // native window when there is one, and passed on as it stands when there is none.
    auto inner = [&] {
        const QWindow* handle = host->windowHandle();
        const QRect logical = host->geometry();
        return handle ? physical_rect_of(*handle, logical)
                      : PhysicalRect{logical.x(), logical.y(), logical.width(), logical.height()};
    };

    if (operation == "window.scale_factor") return CommandAnswer::success(window->scale_factor());
    if (operation == "window.inner_position") {
        const PhysicalRect rect = inner();
        return CommandAnswer::success(json{{"x", rect.x}, {"y", rect.y}});
    }
    if (operation == "window.inner_size") {
        const PhysicalRect rect = inner();
        return CommandAnswer::success(json{{"width", rect.width}, {"height", rect.height}});
    }
    if (operation == "window.outer_size") {
        RectResult outer = window->outer_rect();
        if (!outer.ok) return CommandAnswer::failure(outer.error);
        return CommandAnswer::success(
            json{{"width", outer.rect.width}, {"height", outer.rect.height}});
    }
    if (operation == "window.title")
        return CommandAnswer::success(host->windowTitle().toStdString());
    if (operation == "window.is_visible") return CommandAnswer::success(host->on_screen());
    if (operation == "window.is_focused") return CommandAnswer::success(host->isActiveWindow());
    if (operation == "window.is_minimized") return CommandAnswer::success(host->isMinimized());
    if (operation == "window.is_maximized") return CommandAnswer::success(host->isMaximized());
    if (operation == "window.is_fullscreen") return CommandAnswer::success(host->isFullScreen());
    if (operation == "window.is_decorated")
        return CommandAnswer::success(!host->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Resizable means the size limits differ: a window held at 400x300 minimum and maximum reports
    // false.
    if (operation == "window.is_resizable")
        return CommandAnswer::success(host->minimumSize() != host->maximumSize());
    // Any other operation name is unknown here.
    return std::nullopt;
}

OpResult QtAppHandle::start_dragging(std::string_view label) {
    QtShellWindow* window = find(label);
    if (!window) return OpResult::failure("window " + std::string(label) + " not found");
    // host() is set here, since find returns only windows that still have a host.
    QWindow* handle = window->host()->windowHandle();
    // No native window yet, or a platform that refuses the move, give the same failure.
    if (!handle || !handle->startSystemMove()) {
        return OpResult::failure("the window system did not start dragging the window");
    }
    return OpResult::success();
}

}  // namespace solvenna::shell
