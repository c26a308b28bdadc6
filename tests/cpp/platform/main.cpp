#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstring>

// Set by --require-x11: the X11 run must not quietly skip its X11 checks.
bool g_require_x11 = false;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--require-x11") == 0) g_require_x11 = true;
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
