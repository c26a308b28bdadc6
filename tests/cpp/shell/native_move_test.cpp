// A widget must follow a move that the window system made to its native window, so that Qt's
// own show leaves the window there. The platform window's setGeometry stands in for Windows'
// SetWindowPos: like it, it changes what QWindow::geometry() reads at once and tells the widget
// only through a queued event. CTest runs this once per scale (QT_SCALE_FACTOR 1 and 1.5).

#include "native_move.h"

#include <gtest/gtest.h>
#include <qpa/qplatformwindow.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <ostream>

// GoogleTest finds this through the argument's namespace, which for Qt's types is the global one.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace solvenna::shell {
namespace {

// The offscreen platform is asked for here, since CTest's environment carries the scale.
int argc = 3;
char program_name[] = "solvenna_native_move_tests";
char platform_option[] = "-platform";
char platform_name[] = "offscreen";
char* argv[] = {program_name, platform_option, platform_name, nullptr};

// Physical pixels that are no multiple of 1.5 or 1.25: a second trip through logical pixels
// would put the window a pixel off.
constexpr QPoint native_target(601, 301);

// Where the widget stands when the native move happens.
enum class Before { Hidden, DrawnOffScreen, Shown };

TEST(NativeMove, TheShowThatFollowsKeepsTheWindowWhereTheMovePutIt) {
    ASSERT_TRUE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) << "CTest sets the scale";
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    QApplication application(argc, argv);

    const struct {
        const char* name;
        Before before;
    } cases[] = {
        {"hidden", Before::Hidden},
        // Drawn while hidden, as a window whose page must run before it is first shown.
        {"drawn off screen", Before::DrawnOffScreen},
        {"shown", Before::Shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget widget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        widget.resize(390, 340);
        widget.move(40, 40);  // the place a window definition gives: sets Qt::WA_Moved
        widget.winId();
        QWindow* window = widget.windowHandle();
        ASSERT_NE(window, nullptr);
        ASSERT_DOUBLE_EQ(window->devicePixelRatio(), scale);

        if (c.before == Before::DrawnOffScreen) widget.setAttribute(Qt::WA_DontShowOnScreen);
        if (c.before != Before::Hidden) widget.show();

        QPlatformWindow* native = window->handle();
        ASSERT_NE(native, nullptr);
        const QRect moved(native_target, native->geometry().size());
        native->setGeometry(moved);

        adopt_native_geometry(widget);
        EXPECT_EQ(native->geometry(), moved) << "the native window was moved a second time";

        // The show follows at once, in the same call, as when the shell shows the overlay.
        if (c.before == Before::DrawnOffScreen) {
            widget.hide();
            widget.setAttribute(Qt::WA_DontShowOnScreen, false);
        }
        widget.show();
        ASSERT_TRUE(widget.isVisible());
        EXPECT_EQ(native->geometry(), moved) << "the show put the window back";
        EXPECT_EQ(widget.geometry(), window->geometry());

        // The queued news of the move changes nothing once it arrives.
        QCoreApplication::processEvents();
        EXPECT_EQ(native->geometry(), moved);
        EXPECT_EQ(widget.geometry(), window->geometry());
    }
}

}  // namespace
}  // namespace solvenna::shell
