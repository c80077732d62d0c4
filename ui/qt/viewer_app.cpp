/*
 * Sets up the application, platform and viewer state in that order, runs Qt's event loop, and
 * takes them down in reverse.
 */
#include "ui/qt/viewer_app.h"

#include <QApplication>
#include <QStringList>

#include "fits/imageslots.h"
#include "platform/qt/qt_platform.h"
#include "ui/qt/main_window.h"
#include "ui/qt/pictures.h"
#include "ui/qt/settings.h"
#include "ui/viewer.h"

int RunViewer(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Nebulite");
    QApplication::setApplicationVersion("2.0.1");
    QApplication::setWindowIcon(NebuliteIcon());
    QtPlatform platform;
    InstallPlatform(&platform);
    StartViewerState();
    LoadViewerSettings();

    // Qt has taken its own options out; what is left is the file to open, if any.
    QStringList args = QApplication::arguments();
    // Argument 0 is the program itself. Without a file, Create gets an empty string, not null.
    QByteArray file = args.size() > 1 ? args.at(1).toLocal8Bit() : QByteArray();
    int status = 0;
    {
        // The inner scope destroys the window before the viewer state and the platform it runs on
        // are taken down.
        MainWindow window;
        platform.SetMainWindow(&window);
        window.Create(file.constData());
        window.show();
        status = QApplication::exec();
        platform.SetMainWindow(nullptr);
    }
    StopViewerState();
    InstallPlatform(nullptr);
    return status;
}
