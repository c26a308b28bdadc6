#pragma once

// The running Qt application as the program's handlers and the bridge see it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge_router.h"
#include "qt_shell_window.h"
#include "qt_tray_icon.h"
#include "window_shell.h"

class QObject;

namespace solvenna::shell {

class BridgeEndpoint;

class QtAppHandle : public AppHandle, public BridgeHost {
public:
    // Needs the application object; posted tasks that have not run when the handle goes are
    // dropped with it.
    QtAppHandle(std::shared_ptr<AppState> state, std::optional<IconImage> default_icon);
    ~QtAppHandle() override;

    // AppHandle
    AppState& state() override { return *state_; }
    ShellWindow* window(std::string_view label) override;
    TrayIcon* tray(std::string_view id) override;
    OpResult add_tray(TrayDefinition definition) override;
    std::optional<IconImage> default_window_icon() const override { return default_icon_; }
    std::vector<ScreenArea> screens() const override;
    OpResult emit_event(std::string_view event, const nlohmann::json& payload) override;
    bool post_task(std::chrono::milliseconds delay, std::function<void()> task) override;
    void exit(int code) override;

    // BridgeHost
    AppHandle& app() override { return *this; }
    OpResult emit_to(std::string_view target, std::string_view event,
                     const nlohmann::json& payload) override;
    std::optional<CommandAnswer> window_query(std::string_view label,
                                              std::string_view operation) override;
    OpResult start_dragging(std::string_view label) override;

    // Windows in creation order, each with the bridge endpoint of its page.
    void add_window(std::unique_ptr<QtShellWindow> window, BridgeEndpoint* endpoint);
    // The window's page was made afresh: events and answers go to its new endpoint.
    void set_endpoint(std::string_view label, BridgeEndpoint* endpoint);
    // The event loop has ended: no task can be posted any more.
    void loop_ended() { loop_running_ = false; }
    // The code of the last exit asked for, also after the loop has ended: the run ends with it.
    std::optional<int> requested_exit() const { return requested_exit_; }
    // Drops the trays and windows (before the web profile and the application object go).
    void close_all();

private:
    struct Entry {
        std::unique_ptr<QtShellWindow> window;
        BridgeEndpoint* endpoint;
    };
    QtShellWindow* find(std::string_view label) const;

    std::shared_ptr<AppState> state_;
    std::optional<IconImage> default_icon_;
    // Owns the timers of the posted tasks: the tasks refer to this handle.
    std::unique_ptr<QObject> task_owner_;
    std::vector<Entry> windows_;
    std::map<std::string, std::unique_ptr<QtTrayIcon>, std::less<>> trays_;
    bool loop_running_ = true;
    std::optional<int> requested_exit_;
};

}  // namespace solvenna::shell
