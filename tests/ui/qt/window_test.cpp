// The main window, image window, control panel and toolbar under Qt, with bitmaps made
// by the tests.
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include "display/colors.h"
#include "ui/commandids.h"
#include "ui/menustate.h"
#include "ui/qt/control_panel.h"
#include "ui/qt/image_window.h"
#include "ui/qt/pictures.h"
#include "ui/toolbar.h"
#include "ui/viewer.h"
#include "viewer_fixture.h"

namespace {

QRgb Grey(int v) { return qRgb(v, v, v); }

// Counts the paints a widget gets.
struct PaintCounter : QObject {
    // Returning false passes the event on to the widget, so a counted paint still happens.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

}  // namespace

TEST_F(QtViewer, StartsEmptyWithTheWholeMenuAndTheImageItemsGrayed) {
    Start();
    EXPECT_EQ(window->windowTitle(), "Nebulite - (no image)");
    const QList<QAction *> popups = window->menuBar()->actions();
    const std::vector<MenuPopupTemplate> &menu = NebuliteMenu();
    ASSERT_EQ(popups.size(), qsizetype(menu.size()));
    for (size_t p = 0; p < menu.size(); ++p) {
        SCOPED_TRACE(menu[p].text);
        EXPECT_EQ(popups[p]->text(), menu[p].text);
        const QList<QAction *> items = popups[p]->menu()->actions();
        // The template's items first, as it gives them; the desktop's own after them.
        ASSERT_GE(items.size(), qsizetype(menu[p].items.size()));
        for (qsizetype k = 0; k < qsizetype(menu[p].items.size()); ++k) {
            const MenuItemTemplate &item = menu[p].items[size_t(k)];
            // Id 0 stands for a separator, which has no text or state to compare.
            if (item.id == 0) {
                EXPECT_TRUE(items[k]->isSeparator());
                continue;
            }
            SCOPED_TRACE(item.text);
            EXPECT_EQ(items[k]->text(), item.text);
            EXPECT_EQ(items[k]->isEnabled(), !item.grayed);
            EXPECT_EQ(items[k]->isChecked(), item.checked);
        }
    }
    for (int16_t id : kImageMenuItems) {
        // A command without a toolbar button gives null here and is passed over.
        if (QAction *tool = window->toolAction(id)) {
            EXPECT_FALSE(tool->isEnabled()) << id;
        }
    }

    for (const DisplayRecord &d : displayRecords) {
        EXPECT_EQ(d.zoom, 1);
        EXPECT_EQ(d.colorCount, 128);
        EXPECT_EQ(d.dibSlot, 0);
    }
    EXPECT_EQ(displayRecords[0].brightness, 127);
    EXPECT_EQ(displayRecords[0].contrast, 127);
    EXPECT_EQ(imageRecords[0].loaded, 0);
    EXPECT_EQ(imageRecords[0].fileName[0], '\0');

    // The empty slot's text on white, centred at the top.
    QImage shown = GrabImage();
    EXPECT_EQ(shown.pixel(2, shown.height() / 2), qRgb(255, 255, 255));
    // One dark pixel in the top 20 rows of the middle third is enough, so the check does not
    // depend on the font or the exact shape of the letters.
    bool ink = false;
    for (int y = 0; y < 20 && !ink; ++y)
        for (int x = shown.width() / 3; x < 2 * shown.width() / 3; ++x)
            if (qGray(shown.pixel(x, y)) < 128) ink = true;
    EXPECT_TRUE(ink);

    ControlPanel *panel = window->controlPanel();
    EXPECT_EQ(panel->windowTitle(), "Display Control");
    EXPECT_EQ(panel->brightnessLabel()->text(), "Brightness (127)");
    EXPECT_EQ(panel->contrastLabel()->text(), "Contrast   (127)");
    EXPECT_EQ(panel->brightnessBar()->value(), 127);
    EXPECT_EQ(panel->contrastBar()->value(), 127);
    EXPECT_TRUE(panel->readout().lines.empty());
}

TEST_F(QtViewer, ToolbarCarriesEveryButtonAndCommand27HidesAndShowsIt) {
    Start();
    QToolBar *bar = window->toolBar();
    ASSERT_TRUE(bar->isVisible());
    int buttons = 0;
    for (QAction *a : bar->actions()) {
        if (a->isSeparator()) continue;
        ++buttons;
        // Each button carries its command id in data(), which ties it to the tool tip expected for
        // that command.
        int16_t id = static_cast<int16_t>(a->data().toInt());
        EXPECT_EQ(a->toolTip(), ToolTipText(id));
        EXPECT_FALSE(a->icon().isNull()) << id;
    }
    EXPECT_EQ(buttons, 21);
    // The mapping buttons show the slot's mapping, whichever way it was chosen.
    struct Press {
        QAction *action;
        int16_t mapping;
    };
    // The order matters, as each press starts from the mapping the last one left: the same button
    // first switches 0 to 1, then 1 back to 0. The nonlinear menu item is tried from mapping 2, so
    // its button must light up without being pressed itself.
    const Press presses[] = {{window->toolAction(kCmdLinearNonlinear), 1},
                             {window->toolAction(kCmdLinearNonlinear), 0},
                             {window->toolAction(kCmdHistogramSwitch), 2},
                             {window->menuAction(kCmdNonlinear), 1},
                             {window->toolAction(kCmdLinear), 0}};
    for (const Press &p : presses) {
        p.action->trigger();
        EXPECT_EQ(displayRecords[0].mapping, p.mapping);
        for (int16_t id : {kCmdLinear, kCmdLinearNonlinear, kCmdHistogramSwitch})
            EXPECT_EQ(window->toolAction(id)->isChecked(), MappingButton(p.mapping) == id) << id;
    }
    // The panel and the image window start right below the toolbar. With the bar hidden both move
    // up to 0, and showing it again must bring back this same height.
    const int top = bar->height();
    EXPECT_EQ(displayRecords[0].viewTop, top);
    EXPECT_EQ(window->controlPanel()->y(), top);
    EXPECT_EQ(window->imageWindow()->y(), top);

    ViewerCommand(kCmdToolbar);
    Settle();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(displayRecords[0].viewTop, 0);
    EXPECT_EQ(window->imageWindow()->y(), 0);
    EXPECT_EQ(window->controlPanel()->y(), 0);
    ViewerCommand(kCmdToolbar);
    Settle();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(window->imageWindow()->y(), top);
}

TEST_F(QtViewer, PaintsTheBitmapAtEveryZoom) {
    Start();
    GiveBitmap(64, 48);
    for (int16_t zoom : {1, 2, 4, 8, 16, -2, -4}) {
        SCOPED_TRACE(zoom);
        // Setting the field directly skips the zoom command, so the menu check and the window
        // layout that go with a new zoom are done by hand before painting.
        displayRecords[0].zoom = zoom;
        CheckZoomMenu(zoom);
        SizeImageWindow(ViewerImageWindow(), 0);
        Settle();
        QImage shown = GrabImage();
        DisplayRecord &d = displayRecords[0];
        PaintRegion r = PlanImagePaint(&d);  // what that paint drew
        int checked = 0;
        if (zoom < 0) {
            // Reduced: each screen pixel shows the first of the |zoom| x |zoom| it covers.
            for (int sy = 0; sy < r.dstHeight; ++sy)
                for (int sx = 0; sx < r.dstWidth; ++sx) {
                    // Bitmap rows count from the bottom and screen rows from the top. At zoom -2,
                    // with the source starting at (0, 0) and 48 rows high, screen pixel (5, 3)
                    // shows column 10 and row 47 - 6 = 41. Its index is 1 + 133 % 127 = 7, so grey
                    // 14.
                    int col = r.srcX + sx * -zoom, row = r.srcY + r.srcHeight - 1 - sy * -zoom;
                    ASSERT_EQ(shown.pixel(sx, sy), Grey(2 * IndexAt(col, row))) << sx << "," << sy;
                    ++checked;
                }
        }
        // Otherwise the centre of every drawn bitmap pixel's cell on screen shows it.
        for (int row = r.srcY; zoom > 0 && row < r.srcY + r.srcHeight; ++row)
            for (int col = r.srcX; col < r.srcX + r.srcWidth; ++col) {
                // The middle of the cell is sampled, away from edges where scaling may round
                // either way. At zoom 4, with the source starting at column 0, column 2 covers
                // screen columns 8 to 11, and 2.5 x 4 picks 10.
                int sx = int((col - r.srcX + 0.5) * r.dstWidth / r.srcWidth);
                int sy = int((r.srcY + r.srcHeight - 1 - row + 0.5) * r.dstHeight / r.srcHeight);
                if (zoom == 1) sy = r.srcY + r.dstHeight - 1 - row;  // unscaled, from the bottom
                if (sx >= r.dstWidth || sy < 0 || sy >= r.dstHeight) continue;
                ASSERT_EQ(shown.pixel(sx, sy), Grey(2 * IndexAt(col, row))) << col << "," << row;
                ++checked;
            }
        // Guards against a pass in which the loops compared next to nothing.
        EXPECT_GT(checked, 20);
        // The window is the bitmap on screen, or the view with scroll bars.
        if (zoom <= 1) {
            EXPECT_EQ(d.viewWidth, 64 / (zoom < 0 ? -zoom : 1));
            EXPECT_FALSE(window->imageWindow()->horizontalBar()->isVisible());
        } else if (zoom >= 16) {
            // At zoom 16 the bitmap needs 1024 x 768 screen pixels, more than the 800 x 600 main
            // window, so both bars must show. Zooms 2, 4 and 8 take neither branch.
            EXPECT_TRUE(window->imageWindow()->horizontalBar()->isVisible());
            EXPECT_TRUE(window->imageWindow()->verticalBar()->isVisible());
        }
    }
}

TEST_F(QtViewer, ZoomCommandsStepTheZoomAndTheToolbarShowsIt) {
    Start();
    GiveBitmap(64, 48);
    QAction *zoomIn = window->toolAction(kCmdZoomIn), *zoomOut = window->toolAction(kCmdZoomOut);
    ASSERT_TRUE(zoomIn && zoomOut);
    struct Step {
        QAction *action;
        int16_t zoom;
    };
    // Starting from 1, the zoom doubles up to 16 and goes down through 1 straight to -2 and -4,
    // with no step at 0 or -1. The repeated presses at 16 and -4 check that the ends hold.
    const Step steps[] = {{zoomIn, 2},   {zoomIn, 4},   {zoomIn, 8},  {zoomIn, 16}, {zoomIn, 16},
                          {zoomOut, 8},  {zoomOut, 4},  {zoomOut, 2}, {zoomOut, 1}, {zoomOut, -2},
                          {zoomOut, -4}, {zoomOut, -4}, {zoomIn, -2}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.zoom);
        s.action->trigger();
        Settle(0);
        EXPECT_EQ(displayRecords[0].zoom, s.zoom);
        // The 100 % button's icon changes with the zoom. The pictures are compared as images
        // because QImage compares by content.
        EXPECT_EQ(window->toolAction(kCmdZoom100)->icon().pixmap(16, 16).toImage(),
                  ToolbarPicture(ZoomPicture(s.zoom)).toImage());
        for (const ZoomCommand &z : kZoomCommands)
            EXPECT_EQ(window->menuAction(z.id)->isChecked(), z.zoom == s.zoom) << z.id;
    }
    window->menuAction(kCmdZoom800)->trigger();  // 800 % from the menu
    Settle();
    EXPECT_EQ(displayRecords[0].zoom, 8);
    ImageWindow *image = window->imageWindow();
    EXPECT_EQ(image->width(),
              displayRecords[0].viewWidth +
                  (image->verticalBar()->isHidden() ? 0 : image->verticalBar()->width()));
}

TEST_F(QtViewer, ScrollBarsStepInBitmapPixelsWithinTheirLimits) {
    Start();
    GiveBitmap(512, 512);
    ViewerCommand(kCmdZoom200);  // 200 %: the view is much smaller than the bitmap
    Settle();
    const DisplayRecord &d = displayRecords[0];
    QScrollBar *h = window->imageWindow()->horizontalBar();
    QScrollBar *v = window->imageWindow()->verticalBar();
    ASSERT_TRUE(h->isVisible());
    ASSERT_TRUE(v->isVisible());
    // The view's width is in screen pixels: dividing by the zoom of 2 gives bitmap pixels, and
    // again by 2 half of those. A view 400 wide gives 100, so the centre may run from 100 to 412
    // without showing anything beyond the bitmap.
    const int half = d.viewWidth / 2 / 2;
    EXPECT_EQ(h->minimum(), half);
    EXPECT_EQ(h->maximum(), 512 - half);

    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(d.centreX, 256 + 15);
    EXPECT_EQ(h->value(), 256 + 15);
    h->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(d.centreX, 512 - half);
    h->triggerAction(QAbstractSlider::SliderPageStepSub);
    // A page is half the width drawn, in bitmap pixels, not a fixed step like the 15 of the
    // arrows.
    EXPECT_EQ(d.centreX, 512 - half - drawnWidth / 2);
    h->setValue(300);  // a thumb let go at 300
    EXPECT_EQ(d.centreX, 300);

    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // down: lower rows
    // The vertical bar runs against the bitmap's rows, which count from the bottom: one step down
    // takes centreY from 256 to 241 and the bar from 256 to 271.
    EXPECT_EQ(d.centreY, 256 - 15);
    EXPECT_EQ(v->value(), 512 - d.centreY);
    v->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(d.centreY, d.viewHeight / 2 / 2);
    Settle();
    // The picture follows: the bottom row of the view is the bitmap's bottom row.
    QImage shown = GrabImage();
    EXPECT_EQ(shown.pixel(0, d.viewHeight - 1), Grey(2 * IndexAt(d.originX, 0)));
}

TEST_F(QtViewer, ClicksSelectTheBitmapPixelUnderTheMouse) {
    Start();
    GiveBitmap(64, 48);
    ImageWindow *image = window->imageWindow();
    struct Case {
        const char *name;
        int16_t zoom;
        QPoint at;
    };
    const Case cases[] = {{"zoom 1", 1, QPoint(10, 40)},
                          {"zoom 4", 4, QPoint(41, 37)},
                          {"zoom -2", -2, QPoint(5, 3)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        displayRecords[0].zoom = c.zoom;
        SizeImageWindow(ViewerImageWindow(), 0);
        Settle();
        QTest::mouseClick(image, Qt::LeftButton, {}, c.at);
        int32_t x = 0, y = 0;
        // The expected pixel comes from the viewer's own conversion, so this loop checks that a
        // click reaches the record at each zoom. The click after the loop checks a position
        // without that helper.
        PixelUnderPoint(displayRecords[0], c.at.x(), c.at.y(), &x, &y);
        EXPECT_EQ(displayRecords[0].cursorX, x);
        EXPECT_EQ(displayRecords[0].cursorY, y);
        EXPECT_EQ(displayRecords[0].fitShown, 1);
        EXPECT_EQ(displayRecords[0].fitStatus, 0);
    }
    // At 100 % the click on the bottom-left pixel of the view names the origin.
    displayRecords[0].zoom = 1;
    SizeImageWindow(ViewerImageWindow(), 0);
    Settle();
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(0, displayRecords[0].viewHeight - 1));
    EXPECT_EQ(displayRecords[0].cursorX, displayRecords[0].originX);
    EXPECT_EQ(displayRecords[0].cursorY, displayRecords[0].originY);
}

TEST_F(QtViewer, ColoursChangeAtOnceWithoutARebuild) {
    Start();
    GiveBitmap(64, 48);
    // At 100 % the whole bitmap shows, with its row 0 on window row 47, hence 47 - y for a height
    // of 48.
    auto shownAt = [this](int x, int y) { return GrabImage().pixel(x, 47 - y); };
    EXPECT_EQ(shownAt(10, 5), Grey(2 * IndexAt(10, 5)));

    window->menuAction(kCmdContour)->trigger();  // colour contour: index 26 is in the band 16-29
    Settle();
    int x = 25 - 1, y = 0;  // IndexAt = 1 + 24 = 25
    EXPECT_EQ(shownAt(x, y), qRgb(36, 0, 72));
    EXPECT_TRUE(window->menuAction(kCmdContour)->isChecked());
    EXPECT_FALSE(window->menuAction(kCmdGrey)->isChecked());

    ControlPanel *panel = window->controlPanel();
    panel->brightnessBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    Settle();
    EXPECT_EQ(displayRecords[0].brightness, 255);
    EXPECT_EQ(panel->brightnessLabel()->text(), "Brightness (255)");
    EXPECT_EQ(shownAt(x, y), qRgb(255, 0, 0));  // every data index shows entry 127

    window->menuAction(kCmdResetColors)->trigger();  // reset: grey, 127 and 127
    Settle();
    EXPECT_EQ(panel->brightnessBar()->value(), 127);
    EXPECT_EQ(panel->brightnessLabel()->text(), "Brightness (127)");
    // GiveBitmap sets 128 and 128, where an index shows its own entry, but the reset goes to 127
    // and 127. The expected grey is therefore taken through ShownEntry instead of being simply 2 x
    // 25.
    EXPECT_EQ(shownAt(x, y), Grey(2 * ShownEntry(25, 127, 127, 128)));
    EXPECT_TRUE(window->menuAction(kCmdGrey)->isChecked());
}

TEST_F(QtViewer, AnIdleViewerDoesNotPaint) {
    Start();
    GiveBitmap(512, 512);
    // Paints left over from the layout must be done before the filters go in, or they would be
    // counted as idle ones.
    Settle(100);
    // Being local, the counters are destroyed before the fixture's window, and a destroyed QObject
    // no longer filters events.
    PaintCounter image, panel;
    window->imageWindow()->installEventFilter(&image);
    window->controlPanel()->client()->installEventFilter(&panel);
    QElapsedTimer clock;
    clock.start();
    // The loop keeps handling events for 400 ms, so a timer or a paint that asks for another paint
    // would show up in the counts.
    while (clock.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(20);
    }
    EXPECT_EQ(image.paints, 0);
    EXPECT_EQ(panel.paints, 0);
    // update() only queues a paint, which Settle then lets through. This also proves that the
    // filter counts, so the zeros above mean something.
    window->imageWindow()->update();  // one asked for: exactly one, and the panel follows
    Settle(100);
    EXPECT_EQ(image.paints, 1);
    EXPECT_LE(panel.paints, 2);
}
