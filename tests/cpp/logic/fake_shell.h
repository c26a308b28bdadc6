/*
 * Simulates the window shell for tests by writing each request as a text entry into one Log that
 * FakeApp owns. Its windows and trays hold a reference to that log and are owned by FakeApp, so
 * they must not outlive it. Any operation can be made to fail through a `failures` map or optional
 * failure text, and the call is logged even when it fails. `post_task` queues work on a
 * millisecond clock that moves only through `advance`. FakeBuilder and FakeProfileLock record
 * start-up registrations and lock claims into a shared Record for later inspection.
 */
#pragma once

// A recording stand-in for the window shell: windows, tray and application handle keep what
// was asked of them in one shared log, can be told to fail, and run posted tasks on a fake
// clock that the test advances.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "window_shell.h"

namespace solvenna::testing {

using Log = std::vector<std::string>;

// Spells a bool the way log entries show arguments, for example "set_ignore_cursor_events(true)".
inline std::string flag(bool value) { return value ? "true" : "false"; }

class FakeWindow : public ShellWindow {
public:
    // Keeps a reference to the log, so the log must outlive this window.
    FakeWindow(std::string label, Log& log) : label_(std::move(label)), log_(log) {}

    const std::string& label() const override { return label_; }
    OpResult show() override {
        return record("show", [&] { visible = true; });
    }
    OpResult hide() override {
        return record("hide", [&] { visible = false; });
    }
    OpResult unminimize() override {
        return record("unminimize", [&] { minimized = false; });
    }
    OpResult set_focus() override {
        return record("set_focus", [&] { focused = true; });
    }
    OpResult set_ignore_cursor_events(bool ignore) override {
        // The logged call carries the argument, while failures are looked up under the bare
        // operation name given as the third argument.
        return record(
            "set_ignore_cursor_events(" + flag(ignore) + ")", [&] { ignores_cursor = ignore; },
            "set_ignore_cursor_events");
    }
    OpResult set_content_protected(bool excluded) override {
        return record(
            "set_content_protected(" + flag(excluded) + ")", [&] { capture_excluded = excluded; },
            "set_content_protected");
    }
    // The log is written through a reference, which a const method may do. Unlike `outer_rect`,
    // each read is logged.
    PositionResult outer_position() const override {
        log_.push_back(label_ + ".outer_position");
        if (auto f = failures.find("outer_position"); f != failures.end()) {
            return {false, {}, f->second};
        }
        return {true, position, {}};
    }
    RectResult outer_rect() const override {
        if (auto f = failures.find("outer_rect"); f != failures.end())
            return {false, {}, f->second};
        // The rect is the current corner plus the fixed size, 390 x 340 unless a test changes it.
        return {true, {position.x, position.y, width, height}, {}};
    }
    OpResult set_outer_position(PhysicalPosition p) override {
        return record(
            "set_outer_position(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")",
            [&] { position = p; }, "set_outer_position");
    }

    // Operation name ("show", "set_ignore_cursor_events", ...) -> failure text.
    std::map<std::string, std::string> failures;
    // Public state that tests set before a command and inspect afterwards. Only successful calls
    // change it.
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool ignores_cursor = false;
    // Stays empty until a `set_content_protected` call succeeds, which tells "never set" apart
    // from false.
    std::optional<bool> capture_excluded;
    PhysicalPosition position{40, 40};
    std::int32_t width = 390;
    std::int32_t height = 340;

private:
    template <typename Effect>
    OpResult record(const std::string& call, Effect effect, const std::string& op = {}) {
        log_.push_back(label_ + "." + call);
        const std::string& name = op.empty() ? call : op;
        if (auto f = failures.find(name); f != failures.end()) return OpResult::failure(f->second);
        effect();
        return OpResult::success();
    }

    std::string label_;
    Log& log_;
};

class FakeTray : public TrayIcon {
public:
    // Reads through `this->` because the parameter of the same name was just moved from.
    FakeTray(TrayDefinition definition, Log& log) : definition(std::move(definition)), log_(log) {
        tooltip = this->definition.tooltip;
    }
    // The attempt is logged even when it fails, and the stored tooltip then stays as it was.
    OpResult set_tooltip(const std::string& text) override {
        log_.push_back("tray.set_tooltip(" + text + ")");
        if (failure) return OpResult::failure(*failure);
        tooltip = text;
        return OpResult::success();
    }

    TrayDefinition definition;
    std::string tooltip;
    std::optional<std::string> failure;

private:
    Log& log_;
};

class FakeApp : public AppHandle {
public:
    // Both windows exist, hidden, as they do once the event loop runs.
    explicit FakeApp(bool with_windows = true) {
        if (with_windows) {
            add_window("main");
            add_window("overlay");
        }
    }

    FakeWindow& add_window(const std::string& label) {
        // A window with the same label is replaced by a fresh one, with its state and failures
        // reset.
        auto [it, _] = windows.insert_or_assign(label, std::make_unique<FakeWindow>(label, log));
        return *it->second;
    }
    // Throws std::out_of_range for an unknown label. The code under test uses `window`, which
    // gives nullptr instead.
    FakeWindow& win(const std::string& label) { return *windows.at(label); }

    AppState& state() override { return app_state; }
    ShellWindow* window(std::string_view label) override {
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : it->second.get();
    }
    TrayIcon* tray(std::string_view id) override {
        auto it = trays.find(std::string(id));
        return it == trays.end() ? nullptr : it->second.get();
    }
    // A failed add is still logged, and no tray is stored, so later `tray` lookups find nothing.
    OpResult add_tray(TrayDefinition definition) override {
        log.push_back("add_tray(" + definition.id + ")");
        if (add_tray_failure) return OpResult::failure(*add_tray_failure);
        const std::string id = definition.id;
        trays[id] = std::make_unique<FakeTray>(std::move(definition), log);
        return OpResult::success();
    }
    std::optional<IconImage> default_window_icon() const override { return icon; }
    std::vector<ScreenArea> screens() const override { return screen_list; }
    OpResult emit_event(std::string_view event, const nlohmann::json& payload) override {
        log.push_back("emit(" + std::string(event) + "," + payload.dump() + ")");
        if (emit_failure) return OpResult::failure(*emit_failure);
        return OpResult::success();
    }
    // Logged before the loop check. When the loop has ended the task is dropped and false is
    // returned.
    bool post_task(std::chrono::milliseconds delay, std::function<void()> task) override {
        log.push_back("post_task(" + std::to_string(delay.count()) + "ms)");
        if (loop_ended) return false;
        // The due time counts from the current clock. The sequence number keeps tasks due at the
        // same time in posting order.
        pending.push_back({now + delay, next_sequence++, std::move(task)});
        return true;
    }
    void exit(int code) override {
        log.push_back("exit(" + std::to_string(code) + ")");
        exit_code = code;
    }

    // Moves the fake clock on, running every task that falls due, earliest first.
    void advance(std::chrono::milliseconds by) {
        const auto until = now + by;
        while (true) {
            // The earliest task is searched again on each pass because a running task may post new
            // ones.
            auto due = std::min_element(pending.begin(), pending.end(), [](auto& a, auto& b) {
                return a.at != b.at ? a.at < b.at : a.sequence < b.sequence;
            });
            // A task due exactly at `until` still runs. For example, a task posted at 0 with 80 ms
            // does not run on `advance(79ms)` but does on a further `advance(1ms)`.
            if (due == pending.end() || due->at > until) break;
            // The clock is set to the task's time first, so tasks it posts count their delay from
            // there.
            now = due->at;
            // The task is moved out and erased before it is called, because a call that posts
            // would push into `pending` and invalidate `due`.
            auto task = std::move(due->task);
            pending.erase(due);
            task();
        }
        // Ends at `until` even when no task was due.
        now = until;
    }

    // Entries of the log that mention `text`, in order.
    Log calls_with(const std::string& text) const {
        Log out;
        for (const auto& entry : log) {
            if (entry.find(text) != std::string::npos) out.push_back(entry);
        }
        return out;
    }
    // Gives nullptr until a tray with id "main-tray" has been added.
    FakeTray* main_tray() {
        auto it = trays.find("main-tray");
        return it == trays.end() ? nullptr : it->second.get();
    }

    struct Pending {
        std::chrono::milliseconds at;
        int sequence;
        std::function<void()> task;
    };

    Log log;
    AppState app_state;
    std::map<std::string, std::unique_ptr<FakeWindow>> windows;
    std::map<std::string, std::unique_ptr<FakeTray>> trays;
    std::optional<IconImage> icon;
    // One 1920 x 1080 screen at scale 1 with a task bar at the bottom.
    std::vector<ScreenArea> screen_list{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true}};
    std::optional<std::string> add_tray_failure;
    std::optional<std::string> emit_failure;
    bool loop_ended = false;
    std::optional<int> exit_code;
    std::chrono::milliseconds now{0};
    std::vector<Pending> pending;
    int next_sequence = 0;
};

// A profile folder as a start finds it: free (or left by a killed program), held by a running
// program that answers or not, or not lockable at all.
class FakeProfileLock : public ProfileLock {
public:
    // `claims`: what each claim finds, in turn; the last one stays.
    FakeProfileLock(Log& log, std::vector<Claim> claims, bool holder_answers)
        : log_(log), claims_(std::move(claims)), holder_answers_(holder_answers) {}
    // Logging the release lets start-up tests see when the lock is dropped relative to the other
    // calls.
    ~FakeProfileLock() override { log_.push_back("lock released"); }

    // Each claim takes the front of the list, and the last entry is kept for all later claims; an
    // empty list means Taken. For example, {HeldByOther, Taken} gives HeldByOther, then Taken from
    // then on.
    Claim claim(std::string& error) override {
        log_.push_back("claim");
        const Claim result = claims_.empty() ? Claim::Taken : claims_.front();
        if (claims_.size() > 1) claims_.erase(claims_.begin());
        if (result == Claim::Failed) error = "permission denied";
        return result;
    }
    bool ask_holder_to_show(std::string& error) override {
        log_.push_back("ask_holder_to_show");
        // A holder that does not answer gives false with a reason, as a timed-out request would.
        if (!holder_answers_) error = "no answer within 5 seconds";
        return holder_answers_;
    }

private:
    Log& log_;
    std::vector<Claim> claims_;
    bool holder_answers_;
};

// Records what start-up registers, in order, and answers `build_and_run` with `outcome`.
class FakeBuilder : public ShellBuilder {
public:
    // Shared with the test, so the registrations can still be read after the builder has been
    // handed to the code under test.
    struct Record {
        Log calls;
        std::shared_ptr<AppState> state;
        SetupRoutine setup;
        WindowEventHandler window_events;
        CommandHandler commands;
        SecondStartHandler second_start;
        std::optional<AppContext> context;
        // What `profile_lock` finds.
        std::vector<ProfileLock::Claim> claims{ProfileLock::Claim::Taken};
        bool holder_answers = true;
    };

    FakeBuilder(std::shared_ptr<Record> record, RunOutcome outcome)
        : record_(std::move(record)), outcome_(std::move(outcome)) {}

    void manage(std::shared_ptr<AppState> state) override {
        record_->calls.push_back("manage");
        record_->state = std::move(state);
    }
    void on_setup(SetupRoutine setup) override {
        record_->calls.push_back("on_setup");
        record_->setup = std::move(setup);
    }
    void on_window_event(WindowEventHandler handler) override {
        record_->calls.push_back("on_window_event");
        record_->window_events = std::move(handler);
    }
    void on_command(CommandHandler handler) override {
        record_->calls.push_back("on_command");
        record_->commands = std::move(handler);
    }
    void on_second_start(SecondStartHandler handler) override {
        record_->calls.push_back("on_second_start");
        record_->second_start = std::move(handler);
    }
    std::unique_ptr<ProfileLock> profile_lock(const std::string& identifier) override {
        record_->calls.push_back("profile_lock(" + identifier + ")");
        // The lock writes into the builder's `calls` log, so claims interleave with registrations.
        // Each lock starts from a copy of the current `claims`.
        return std::make_unique<FakeProfileLock>(record_->calls, record_->claims,
                                                 record_->holder_answers);
    }
    // Returns the preset outcome no matter which context or handlers were given.
    RunOutcome build_and_run(AppContext context) override {
        record_->calls.push_back("build_and_run");
        record_->context = std::move(context);
        return outcome_;
    }

private:
    std::shared_ptr<Record> record_;
    RunOutcome outcome_;
};

}  // namespace solvenna::testing
