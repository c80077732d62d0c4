// viewer_first_paint: the viewer started on FILE as `nebulite FILE` starts it, ended as soon
// as the image window has painted the loaded image for the first time. Timed as a whole
// process by bench/run_viewer_bench.sh against `nebulite --export`.
//   viewer_first_paint FILE
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

#include "fits/imageslots.h"
#include "platform/qt/qt_platform.h"
#include "ui/qt/image_window.h"
#include "ui/qt/main_window.h"
#include "ui/viewer.h"

namespace {

// Quits once a paint of the image window has drawn a loaded slot.
struct FirstPaint : QObject {
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && imageRecords[currentSlot].loaded && !seen) {
            seen = true;
            QTimer::singleShot(0, [] { QApplication::quit(); });  // after this paint is done
        }
        return false;
    }
    bool seen = false;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: viewer_first_paint FILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    QtPlatform platform;
    InstallPlatform(&platform);
    StartViewerState();
    int status = 0;
    {
        MainWindow window;
        platform.SetMainWindow(&window);
        FirstPaint watch;
        window.imageWindow()->installEventFilter(&watch);
        window.Create(argv[1]);
        window.show();
        QApplication::exec();
        status = watch.seen ? 0 : 1;
    }
    StopViewerState();
    InstallPlatform(nullptr);
    return status;
}
