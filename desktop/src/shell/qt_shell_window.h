/*
 * ShellWindow over a WindowHost under a label. The operations check the host first and otherwise
 * fail with missing(), whose message names the label.
 */
#pragma once

// ShellWindow over a WindowHost.

#include <QPointer>
#include <string>

#include "window_host.h"
#include "window_shell.h"

namespace solvenna::shell {

class QtShellWindow : public ShellWindow {
public:
    QtShellWindow(std::string label, WindowHost* host);

    const std::string& label() const override { return label_; }
    OpResult show() override;
    OpResult hide() override;
    OpResult unminimize() override;
    OpResult set_focus() override;
    OpResult set_ignore_cursor_events(bool ignore) override;
    OpResult set_content_protected(bool excluded_from_capture) override;
    PositionResult outer_position() const override;
    RectResult outer_rect() const override;
    OpResult set_outer_position(PhysicalPosition position) override;

    WindowHost* host() const { return host_; }
    bool ignores_cursor_events() const;
    double scale_factor() const;

private:
    OpResult missing() const;

    std::string label_;
    // QPointer turns null once the WindowHost object is deleted, which is what the null checks
    // detect.
    QPointer<WindowHost> host_;
};

}  // namespace solvenna::shell
