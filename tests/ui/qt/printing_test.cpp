/*
 * Checks printing both inside the test process, on a fixture's record and bitmap, and by running
 * the program with --print. The pages are read back with pdfinfo, pdftotext and pdftoppm, so the
 * tests judge the finished PDF: its title, its lines of text and the colours at chosen points.
 * Tests that bring up boxes first install the Qt platform for their scope, and a device derived
 * from the real one looks at the print box as it opens and can press Cancel. The failure tests
 * limit the file size or write to /dev/full, then check the result, the message and what is left
 * on disk.
 */
#include "ui/qt/printing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "display/colors.h"
#include "platform/qt/qt_platform.h"
#include "support/file_limit.h"
#include "support/print_fixture.h"
#include "support/run_program.h"
#include "ui/printlayout.h"

namespace {

// Left half of the bitmap blank (index 0), right half index 64.
uint8_t HalfBlank(int x, int) { return x < 50 ? 0 : 64; }

// Whitespace runs made single blanks: how pdftotext gives the printed lines back.
std::string Squeezed(const std::string &text) {
    // A blank is dropped at the start or after another blank, so a leading run vanishes and a
    // trailing one leaves a single blank: " a \n\n b\f" becomes "a b ".
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\f';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// Installs the Qt platform for one scope.
struct ScopedQtPlatform {
    ScopedQtPlatform() { InstallPlatform(&platform); }
    // Runs before the platform member is destroyed, so no pointer to a dead platform stays
    // installed. It installs none rather than the one before, so these scopes must not be nested.
    ~ScopedQtPlatform() { InstallPlatform(nullptr); }
    QtPlatform platform;
};

// A PDF printer whose print box is checked, and its Cancel pressed, as it opens.
class WatchedDevice : public QtPrintDevice {
public:
    WatchedDevice(QPrinter *printer, bool cancel)
        : QtPrintDevice(printer, false, true), cancel_(cancel) {}
    WindowRef OpenPrintBox(WindowRef owner, const char *fileName,
                           std::function<void()> onCancel) override {
        // Read before the box is made, so it tells whether the owner was already disabled by then.
        // The owner must be a widget and not null.
        ownerEnabledWhileBoxShown = static_cast<QWidget *>(owner)->isEnabled();
        WindowRef box = QtPrintDevice::OpenPrintBox(owner, fileName, std::move(onCancel));
        // The base class has just made the box, so printBox() can be used here.
        boxEnabled = printBox()->isEnabled();
        if (cancel_) {
            // The button's object name is the number IDCANCEL written as text.
            QPushButton *button = printBox()->findChild<QPushButton *>(QString::number(IDCANCEL));
            // Pressed at the first events the printer lets run: while the picture is built.
            QMetaObject::invokeMethod(
                button, [button] { QTest::mouseClick(button, Qt::LeftButton); },
                Qt::QueuedConnection);
        }
        return box;
    }
    // Both flags start at the value the test rejects, so a box that never opened counts as a
    // failure.
    bool ownerEnabledWhileBoxShown = true;
    bool boxEnabled = false;

private:
    bool cancel_;
};

}  // namespace

TEST(PrintingQt, PdfPageHasTheTextAndThePictureInExportedColours) {
    TempDir dir;
    PrintFixture s(HalfBlank);
    // "fi" must print as two letters, not as a ligature that reads back as another text.
    std::snprintf(s.record().fileName, kPathLength, "/data/field.fit");
    DisplayRecord &d = s.display();
    GrayTable(&d);
    // Fills the record's colour arrays for the page. The same arrays give the expected colour of
    // index 64 further down.
    ASSERT_EQ(ExportColorTable(d.dibSlot, 128, 128, 128, d.red, d.green, d.blue), 0);
    std::string pdf = dir.File("page.pdf");
    ASSERT_EQ(PrintToPdf(pdf.c_str(), &d, &s.record(), "Nebulite - star.fit"), 1);

    ProgramResult info = RunProgram("/usr/bin/pdfinfo", {pdf});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:           Nebulite - star.fit\n"), std::string::npos);
    ProgramResult text = RunProgram("/usr/bin/pdftotext", {pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    std::string printed = Squeezed(text.out);
    // The lines are looked for in squeezed text, so the spacing that pdftotext chooses between
    // words and lines does not matter.
    for (const char *line :
         {"/data/field.fit", "object = unknown", "Observing date = unknown coordinate epoch= 0.0",
          "1 RA---CAR 98 12 30 0.0000 51.0-1350.000 0.0",
          "center = RA 12 30 0.0000 DEC 00 00 0.000 (60 x 40) pixels"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << " in " << printed;

    // The picture where the layout puts it: blank pixels white, index 64 in its grey.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // A second printer of the same kind and page size serves only to work out the layout, which
    // gives the scale and the place of the picture on the page already written.
    QtPrintDevice device(&printer, false, false);
    PrintPage page = LayoutPrintPage(s.record(), d, device.Metrics());
    ASSERT_GT(page.scale, 0);
    ASSERT_EQ(RunProgram("/usr/bin/pdftoppm", {"-r", "30", pdf, dir.File("page")}).status, 0);
    QImage shot(QString::fromStdString(dir.File("page-1.ppm")));
    ASSERT_FALSE(shot.isNull());
    // The high resolution printer counts 1200 dots to the inch and the shot has 30, so 40 printer
    // dots make one pixel of the shot.
    const double toShot = 30.0 / 1200;
    // The layout counts from the corner of the printable area but the shot shows the whole sheet,
    // so the margins are added.
    QPointF origin = printer.pageRect(QPrinter::DevicePixel).topLeft();
    auto at = [&](double x, double y) {  // a point of the picture, in bitmap pixels of the region
        return shot.pixel(int((origin.x() + x * page.scale) * toShot),
                          int((origin.y() + page.pictureY + y * page.scale) * toShot));
    };
    // The region is columns 20 to 79: the blank half is its first 30 columns.
    EXPECT_EQ(at(15, 20), qRgb(255, 255, 255));
    // Region column 45 is bitmap column 20 + 45 = 65, in the half of index 64. Column 15 above is
    // bitmap column 35, in the blank half.
    EXPECT_EQ(at(45, 20), qRgb(d.red[64], d.green[64], d.blue[64]));
    // The region is 40 rows high, so row 45 is past its lower edge.
    EXPECT_EQ(at(45, 45), qRgb(255, 255, 255));  // below the picture
}

TEST(PrintingQt, PrintBoxShowsWhileTheOwnerIsDisabled) {
    ScopedQtPlatform qt;
    TempDir dir;
    PrintFixture s;
    QWidget owner;
    owner.setWindowTitle("Nebulite - star.fit");
    owner.show();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("page.pdf")));
    WatchedDevice device(&printer, false);
    EXPECT_EQ(ViewPrintDIB(&owner, &s.display(), &s.record(), &device), 1);
    EXPECT_FALSE(device.ownerEnabledWhileBoxShown);
    EXPECT_TRUE(device.boxEnabled);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(device.printBox(), nullptr);
    // The document takes its name from the owner window's title.
    EXPECT_EQ(printer.docName(), "Nebulite - star.fit");
    EXPECT_NE(ReadBytes(dir.File("page.pdf")).size(), 0u);
}

TEST(PrintingQt, CancelWhileThePageIsBuiltPrintsNothing) {
    ScopedQtPlatform qt;
    TempDir dir;
    PrintFixture s;
    QWidget owner;
    owner.show();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("page.pdf")));
    WatchedDevice device(&printer, true);
    // The queued click is handled while the page is being built, inside this call, which then
    // returns 0 where a finished print returns 1.
    EXPECT_EQ(ViewPrintDIB(&owner, &s.display(), &s.record(), &device), 0);
    EXPECT_EQ(userAbort, 1);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(device.printBox(), nullptr);
    // A null result means that the file does not exist, so the cancel came before anything was
    // written or left nothing behind.
    EXPECT_EQ(std::fopen(dir.File("page.pdf").c_str(), "rb"), nullptr);
}

TEST(PrintingQt, CancelledPrinterDialogPrintsNothing) {
    ScopedQtPlatform qt;
    PrintFixture s;
    QWidget owner;
    owner.show();
    bool seen = false;
    QTimer timer;
    timer.setInterval(5);
    // PrintSlot stays in the dialog until it is closed, so the timer has to be running beforehand
    // and acts from the dialog's own event loop. The cast gives null until a print dialog is the
    // active modal widget.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped before the dialog is turned down, so that this acts once.
        timer.stop();
        seen = true;
        dialog->reject();
    });
    timer.start();
    // Turning down the printer dialog gives 1, unlike a cancel during the page, for which
    // ViewPrintDIB gives 0.
    EXPECT_EQ(PrintSlot(&owner, &s.display(), &s.record()), 1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(PrintFormQt, PrintsTheRegionOfAWindowOfTheStartSize) {
    TempDir dir;
    // Cuts the text from "center = " up to, not including, " pixels". Without a centre line it
    // gives an empty string, which fails the comparison.
    auto centreLine = [](const std::string &pdf) {
        std::string text = Squeezed(RunProgram("/usr/bin/pdftotext", {pdf, "-"}).out);
        size_t at = text.find("center = ");
        return at == std::string::npos ? std::string()
                                       : text.substr(at, text.find(" pixels", at) - at);
    };
    int w = 0, h = 0;
    {
        SCOPED_TRACE("an image smaller than the view: all of it");
        // The middle column of the 100 wide bitmap is 50, which is pixel 51 counted from 1: the
        // reference pixel CRPIX1. Its RA is therefore CRVAL1, 187.5 / 15 = 12.5 hours or 12 30.
        WriteBytes(dir.File("small.fit"),
                   MakeFits(8, {98, 60}, [](long long i) { return i % 7; },
                            {StringCard("CTYPE1", "RA---CAR"), RealCard("CRVAL1", 187.5),
                             RealCard("CRPIX1", 51), RealCard("CDELT1", -0.375),
                             StringCard("CTYPE2", "DEC--CAR"), RealCard("CRVAL2", 0),
                             RealCard("CRPIX2", 31), RealCard("CDELT2", 0.25)}));
        ProgramResult r = RunProgram(NEBULITE_EXE,
                                     {"--print", dir.File("small.pdf"), dir.File("small.fit"),
                                      "--colors", "flame", "--flip"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ProgramResult info = RunProgram("/usr/bin/pdfinfo", {dir.File("small.pdf")});
        EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Title:           Nebulite - small.fit\n"), std::string::npos);
        EXPECT_NE(info.out.find("(A4)"), std::string::npos);
        // The bitmap is 100 x 60: its width a multiple of 4. Flipped, its centre row 30
        // holds image row 29: pixel 30, a quarter degree south of the reference.
        EXPECT_EQ(centreLine(dir.File("small.pdf")),
                  "center = RA 12 30 0.0000 DEC -00 15 0.000 (100 x 60)");
    }
    {
        SCOPED_TRACE("a large image: the part the image window shows");
        WriteBytes(dir.File("large.fiz"),
                   Gzip(MakeFits(8, {2000, 1600}, [](long long i) { return i % 250; })));
        ProgramResult r = RunProgram(NEBULITE_EXE,
                                     {"--print", dir.File("large.pdf"), dir.File("large.fiz")});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string line = centreLine(dir.File("large.pdf"));
        // The size is in the last pair of brackets on the line, so the search goes from the end.
        size_t size = line.rfind('(');
        ASSERT_NE(size, std::string::npos) << line;
        // Both numbers must have been read, or the range checks below would work on stale values.
        ASSERT_EQ(std::sscanf(line.c_str() + size, "(%d x %d)", &w, &h), 2) << line;
        // A window of 1024 x 768 less the control panel, menu, toolbar and scroll bars.
        EXPECT_GT(w, 500);
        EXPECT_LT(w, 1024);
        EXPECT_GT(h, 400);
        EXPECT_LT(h, 768);
        EXPECT_EQ(w % 2, 0);
        EXPECT_EQ(h % 2, 0);
    }
    {
        SCOPED_TRACE("the image itself as the output");
        // The bytes are kept to show that the refused print left its input unchanged.
        Bytes before = ReadBytes(dir.File("small.fit"));
        ProgramResult r = RunProgram(NEBULITE_EXE,
                                     {"--print", dir.File("small.fit"), dir.File("small.fit")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Nebulite: Error creating file " + dir.File("small.fit") +
                             ": it is the image itself\n");
        EXPECT_EQ(ReadBytes(dir.File("small.fit")), before);
    }
    {
        SCOPED_TRACE("options as --export takes them");
        // A wrong option or a missing image file ends with status 2, while a print that was
        // refused or failed ends with 1.
        EXPECT_EQ(RunProgram(NEBULITE_EXE, {"--print", dir.File("x.pdf"), dir.File("small.fit"),
                                            "--colors", "pink"})
                      .status,
                  2);
        EXPECT_EQ(RunProgram(NEBULITE_EXE, {"--print", dir.File("x.pdf")}).status, 2);
    }
}

TEST(PrintingQt, APageThatCannotBeWrittenWholeLeavesTheOldFile) {
    // The PDF writer says nothing of a full disk: the page once stood as a truncated file
    // and the print as done.
    TempDir dir;
    PrintFixture s(HalfBlank);
    DisplayRecord &d = s.display();
    GrayTable(&d);
    ASSERT_EQ(ExportColorTable(d.dibSlot, 128, 128, 128, d.red, d.green, d.blue), 0);
    const std::string pdf = dir.File("page.pdf");
    // An older file under the same name, to show that a failed print does not touch it.
    WriteBytes(pdf, {'o', 'l', 'd'});
    {
        // The braces end the limit before the later print to the same path, which must succeed.
        ScopedFileSizeLimit full(2000);
        EXPECT_EQ(PrintToPdf(pdf.c_str(), &d, &s.record(), "Nebulite - star.fit"), 0);
    }
    EXPECT_EQ(ReadBytes(pdf), Bytes({'o', 'l', 'd'}));
    // /dev/full is a Linux device on which every write fails as on a full disk. The print must
    // report that too, with 0.
    EXPECT_EQ(PrintToPdf("/dev/full", &d, &s.record(), "Nebulite - star.fit"), 0);
    ASSERT_EQ(PrintToPdf(pdf.c_str(), &d, &s.record(), "Nebulite - star.fit"), 1);
    EXPECT_TRUE(PdfFileIsWhole(pdf));
    int files = 0;
    // Each entry adds 1, so the total of 1 is page.pdf alone.
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) files += e.exists();
    EXPECT_EQ(files, 1);  // no part page left beside it
}

TEST(PrintFormQt, FailsAndSaysSoWhenThePdfCannotBeWritten) {
    TempDir dir;
    WriteBytes(dir.File("a.fit"), MakeFits(16, {300, 200}, [](long long i) { return i % 97; }));
    const struct {
        const char *name;
        std::string out;
        size_t limit;
    } cases[] = {
        {"full disk", dir.File("a.pdf"), 20000},
        {"a device", "/dev/full", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramResult r;
        {
            std::unique_ptr<ScopedFileSizeLimit> full;
            // A limit of 0 means that none is set, as /dev/full fails by itself. The inner braces
            // end the limit once the program has run, before the results are checked.
            if (c.limit) full = std::make_unique<ScopedFileSizeLimit>(c.limit);
            r = RunProgram(NEBULITE_EXE, {"--print", c.out, dir.File("a.fit")});
        }
        EXPECT_EQ(r.status, 1);
        // Both causes give the same message, with the path exactly as it was passed.
        EXPECT_EQ(r.err, "Nebulite: Error writing file " + c.out + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));
}

TEST(PrintFormQt, TheColourBarIsPrintedUnderThePictureWithItsValues) {
    TempDir dir;
    // The values i % 7 run from 0 to 6, so min-max limits give labels (6 - 0) / 4 = 1.5 apart.
    WriteBytes(dir.File("steps.fit"), MakeFits(8, {98, 60}, [](long long i) { return i % 7; }));
    ProgramResult r = RunProgram(NEBULITE_EXE, {"--print", dir.File("steps.pdf"),
                                                dir.File("steps.fit"), "--limits", "minmax"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = Squeezed(
        RunProgram("/usr/bin/pdftotext", {dir.File("steps.pdf"), "-"}).out);
    // After the centre line, the five labels of min-max 0 .. 6, left to right.
    const size_t centre = text.find("center = ");
    ASSERT_NE(centre, std::string::npos) << text;
    size_t at = centre;
    for (const char *label : {"0", "1.5", "3", "4.5", "6"}) {
        // Each search starts at the previous match, so no label is taken from further left. A
        // label that is not found leaves at at npos, and the later ones then fail as well.
        at = text.find(label, at);
        EXPECT_NE(at, std::string::npos) << label << " in " << text;
    }
}

TEST(PrintFormQt, TheProgramWithoutItsWindowModuleSaysSo) {
    // The command-line forms run without the module; the print form and the window need it
    // beside the program (or where `cmake --install` puts it).
    TempDir dir;
    const std::string program = dir.File("nebulite");
    // The program is copied alone into the temporary folder, so the window module is not beside
    // it.
    std::filesystem::copy_file(NEBULITE_EXE, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    WriteBytes(dir.File("a.fit"), MakeFits(16, {30, 20}, [](long long i) { return i % 97; }));
    // Exporting needs no window module and must succeed from the same lone copy, so the failure
    // below is the module's absence and not a broken copy.
    EXPECT_EQ(RunProgram(program, {"--export", dir.File("a.bmp"), dir.File("a.fit")}).status, 0);
    ProgramResult r = RunProgram(program, {"--print", dir.File("a.pdf"), dir.File("a.fit")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "nebulite: cannot load the viewer window: nebulite-window.so not found\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));
}
