// wheel_redraw: the wheel's zoom on the viewer's window of the start size showing FILE: each
// notch (in to 1600 % and back out to 25 %, about a point off the middle) timed from the wheel
// event to the end of the image window's repaint, beside a repaint alone at the same zoom in
// the same run. Prints medians in ms. Run offscreen: QT_QPA_PLATFORM=offscreen.
//   wheel_redraw FILE [ROUNDS]   default 5
#include <QApplication>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fits/imageslots.h"
#include "platform/qt/qt_platform.h"
#include "ui/qt/image_window.h"
#include "ui/qt/main_window.h"
#include "ui/viewer.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t.empty() ? 0 : t[t.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: wheel_redraw FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
    QApplication app(argc, argv);
    QtPlatform platform;
    InstallPlatform(&platform);
    StartViewerState();
    int status = 0;
    {
        MainWindow window;
        platform.SetMainWindow(&window);
        window.Create(argv[1]);
        window.resize(MainWindow::kStartWidth, MainWindow::kStartHeight);
        window.show();
        QApplication::processEvents();
        if (!imageRecords[0].loaded) return 1;
        ImageWindow *image = window.imageWindow();
        std::vector<double> wheel, paint;
        for (int round = 0; round < rounds; ++round)
            for (int notch = 0; notch < 12; ++notch) {
                const int angle = notch < 6 ? 120 : -120;  // 100 % -> 1600 % -> 25 %
                const QPointF at(image->width() / 3.0, image->height() / 3.0);
                QWheelEvent e(at, image->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
                auto t0 = std::chrono::steady_clock::now();
                QCoreApplication::sendEvent(image, &e);
                image->repaint();
                wheel.push_back(Ms(std::chrono::steady_clock::now() - t0));
                auto t1 = std::chrono::steady_clock::now();
                image->repaint();
                paint.push_back(Ms(std::chrono::steady_clock::now() - t1));
            }
        std::printf("%s: view %d x %d, %zu notches\n", argv[1], displayRecords[0].viewWidth,
                    displayRecords[0].viewHeight, wheel.size());
        std::printf("  wheel notch to painted   median %6.2f ms, worst %6.2f ms\n", Median(wheel),
                    *std::max_element(wheel.begin(), wheel.end()));
        std::printf("  repaint alone            median %6.2f ms\n", Median(paint));
        platform.SetMainWindow(nullptr);
    }
    StopViewerState();
    InstallPlatform(nullptr);
    return status;
}
