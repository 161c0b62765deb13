// Runs the widget tests in a Qt application on a private X server. Listing
// the tests needs neither.

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>

#include "x_server.hpp"

// libdbus keeps one buffer of the session-bus connection Qt opens for the tray
// item and never frees it before exit; it is not ours to release. Read by
// LeakSanitizer when the tests run under the sanitizer presets.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    clickvane::testing::XServer server;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Nothing of the desktop this runs on may leak into the pictures.
    unsetenv("XDG_CURRENT_DESKTOP");
    setenv("QT_STYLE_OVERRIDE", "Fusion", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
