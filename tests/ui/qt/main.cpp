// The Qt layer's tests need an application object for their widgets. They run on the
// offscreen platform unless told otherwise (the test listing at build time included).
#include <gtest/gtest.h>

#include <QApplication>

#include "support/slot_watch.h"
#include "support/user_dirs.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the viewer keeps across runs goes to this process's own folder, never the user's
    // settings nor those of a test process running beside it.
    ScopedUserDirs userDirs;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    SlotWatch::Install();
    return RUN_ALL_TESTS();
}
