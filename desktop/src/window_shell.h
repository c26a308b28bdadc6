#pragma once

// The seam between the program's own shell logic and the window toolkit. The Qt window shell
// implements it once; the tests use a recording fake. Everything here is called on the UI
// thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context.h"
#include "app_state.h"
#include "physical_pixels.h"

namespace solvenna {

// Outcome of one window-shell operation; a failure carries the toolkit's text.
struct OpResult {
    bool ok = true;
    std::string error;
    static OpResult success() { return {}; }
    static OpResult failure(std::string text) { return {false, std::move(text)}; }
};

struct PositionResult {
    bool ok = true;
    PhysicalPosition position;
    std::string error;
};

struct RectResult {
    bool ok = true;
    PhysicalRect rect;
    std::string error;
};

// One screen of the desktop, in physical pixels.
struct ScreenArea {
    PhysicalRect geometry;
    PhysicalRect available;  // without task bars and docks
    double scale = 1.0;
    bool primary = false;
};

class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    virtual const std::string& label() const = 0;
    virtual OpResult show() = 0;
    virtual OpResult hide() = 0;
    virtual OpResult unminimize() = 0;
    virtual OpResult set_focus() = 0;
    virtual OpResult set_ignore_cursor_events(bool ignore) = 0;
    virtual OpResult set_content_protected(bool excluded_from_capture) = 0;
    // Outer top-left corner of the frame, physical screen pixels.
    virtual PositionResult outer_position() const = 0;
    // The whole outer frame, physical screen pixels.
    virtual RectResult outer_rect() const = 0;
    virtual OpResult set_outer_position(PhysicalPosition position) = 0;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual OpResult set_tooltip(const std::string& text) = 0;
};

struct MenuItemDefinition {
    std::string id;
    std::string text;
    bool enabled = true;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;            // Click and DoubleClick only
    MouseButtonState button_state = MouseButtonState::Up;  // Click only
};

struct TrayMenuEvent {
    std::string id;
};

class AppHandle;

struct TrayDefinition {
    std::string id;
    std::string tooltip;
    std::vector<MenuItemDefinition> menu;
    bool menu_on_left_click = true;
    std::optional<IconImage> icon;
    std::function<void(AppHandle&, const TrayIconEvent&)> on_icon_event;
    std::function<void(AppHandle&, const TrayMenuEvent&)> on_menu_event;
};

// One event of a window. Only a close request can be cancelled.
class WindowEvent {
public:
    enum class Kind { CloseRequested, Other };
    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    Kind kind_;
    bool close_prevented_ = false;
};

// The running application as the handlers see it.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    virtual AppState& state() = 0;
    virtual ShellWindow* window(std::string_view label) = 0;  // nullptr when absent
    virtual TrayIcon* tray(std::string_view id) = 0;          // nullptr when absent
    virtual OpResult add_tray(TrayDefinition definition) = 0;
    virtual std::optional<IconImage> default_window_icon() const = 0;
    // The screens as they are now; they can change while the program runs.
    virtual std::vector<ScreenArea> screens() const = 0;
    // Delivers the event to every page of the own origin.
    virtual OpResult emit_event(std::string_view event, const nlohmann::json& payload) = 0;
    // Runs `task` on the UI thread after `delay`; false when the event loop has ended.
    virtual bool post_task(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    virtual void exit(int code) = 0;
};

// Answer of a page command: JSON value on success, error text otherwise.
struct CommandAnswer {
    bool ok = true;
    nlohmann::json value;  // success
    std::string error;     // failure
    static CommandAnswer success(nlohmann::json v = nullptr) { return {true, std::move(v), {}}; }
    static CommandAnswer failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

using SetupRoutine = std::function<OpResult(AppHandle&)>;
using WindowEventHandler = std::function<void(ShellWindow&, WindowEvent&)>;
// nullopt: the command is not one of the program's own (the shell answers "not found").
using CommandHandler = std::function<std::optional<CommandAnswer>(
    AppHandle&, std::string_view name, const nlohmann::json& args)>;

// How a run of the window shell ended.
struct RunOutcome {
    enum class Kind { Exited, SetupFailed, FacilityFailed, Error };
    Kind kind = Kind::Exited;
    int exit_code = 0;
    std::string message;
};

// The page storage of a profile folder can be open in one process only. This is that process's
// hold on the folder: taken for the whole run, or found with a program that runs on it already.
class ProfileLock {
public:
    enum class Claim { Taken, HeldByOther, Failed };
    virtual ~ProfileLock() = default;
    // Takes the folder unless a running program holds it; a killed holder's lock is taken over.
    // `error` says why on Failed.
    virtual Claim claim(std::string& error) = 0;
    // Asks the program that holds the folder to show its main window and waits a few seconds
    // for its answer. False, with the reason in `error`, when none came.
    virtual bool ask_holder_to_show(std::string& error) = 0;
};

using SecondStartHandler = std::function<void(AppHandle&)>;

// Collects the program's pieces, then builds the shell from the manifest and runs its event
// loop until an exit is requested.
class ShellBuilder {
public:
    virtual ~ShellBuilder() = default;
    virtual void manage(std::shared_ptr<AppState> state) = 0;
    virtual void on_setup(SetupRoutine setup) = 0;
    virtual void on_window_event(WindowEventHandler handler) = 0;
    virtual void on_command(CommandHandler handler) = 0;
    // What the running program does when a later start on its profile folder asks for it.
    virtual void on_second_start(SecondStartHandler handler) = 0;
    // The lock of the profile folder that the shell of `identifier` would use. Makes nothing of
    // the shell itself; a run built afterwards answers later starts while the lock is taken.
    virtual std::unique_ptr<ProfileLock> profile_lock(const std::string& identifier) = 0;
    virtual RunOutcome build_and_run(AppContext context) = 0;
};

}  // namespace solvenna
