/*
 * Checks the printing of an image view on a recording printer, and the test for a complete PDF
 * file. ViewPrintDIB chooses a printer, opens the print box, starts document and page, writes the
 * text, stretches the picture, ends page and document, and then removes the box and releases the
 * printer; the owner window is disabled meanwhile. The tests compare the recorded order of these
 * calls. Cancel comes back through two callbacks: the print box's own and the abort procedure
 * given with the document.
 */
#include "ui/print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/recording_platform.h"
#include "support/fits_fixture.h"
#include "support/print_fixture.h"

namespace {

// A printer that keeps what it was asked, in order, and answers as the test sets it.
class RecordingPrinter : public PrintDevice {
public:
    // The answers to the single steps. As they stand, a print succeeds; a test turns one off to
    // make just that step fail.
    bool chooses = true, stretches = true, starts = true, picture = true, pageEnds = true;
    bool cancelInPicture = false;  // the user presses Cancel while the picture is spooled
    // The 50 is the line height, which puts the picture at 400 + 50 = 450 below the centre line.
    // The 2400 is the page width, filled by 60 columns at 40 times.
    PrinterMetrics metrics{50, 20, 2400, 3000};
    std::vector<std::string> calls;
    std::vector<PrintedText> texts;
    std::string documentName;
    int32_t dstX = -1, dstY = -1, dstW = -1, dstH = -1;
    PrintRegion source{};
    int firstPixel = -1;  // the bitmap pixel at the source's lower-left corner

    bool ChoosePrinter(WindowRef) override { return Call("choose", chooses); }
    bool CanStretchBitmaps() override { return stretches; }
    PrinterMetrics Metrics() override { return metrics; }
    std::string OwnerCaption(WindowRef) override {
        return "Nebulite - star.fit with a caption longer than forty characters";
    }
    WindowRef OpenPrintBox(WindowRef, const char *fileName,
                           std::function<void()> onCancel) override {
        calls.push_back(std::string("box ") + fileName);
        // Kept for StretchBitmap, which plays the user's click. It can be called just after the
        // box has been opened, since an empty function would throw.
        cancel_ = std::move(onCancel);
        return &box_;
    }
    void DestroyPrintBox(WindowRef box) override {
        // The box is known by the address of box_, so destroying any other window shows up in the
        // list of calls.
        calls.push_back(box == &box_ ? "destroy box" : "destroy other");
    }
    bool StartDocument(const std::string &name, std::function<int16_t()> abortProc) override {
        documentName = name;
        abort_ = std::move(abortProc);
        return Call("start document", starts);
    }
    bool StartPage() override { return Call("start page", true); }
    void TextOut(int32_t x, int32_t y, const std::string &text) override {
        // Text goes to its own list and not to the calls, which is why the expected call lists go
        // straight from "start page" to "picture".
        texts.push_back({x, y, text});
    }
    bool StretchBitmap(const uint8_t *, const uint8_t *pixels, int32_t bitmapWidth, int32_t,
                       int32_t x, int32_t y, int32_t w, int32_t h,
                       const PrintRegion &src) override {
        dstX = x, dstY = y, dstW = w, dstH = h, source = src;
        // Takes one byte per pixel and rows of bitmapWidth bytes without padding.
        firstPixel = pixels[src.y0 * bitmapWidth + src.x0];
        // Cancel has to come before the abort procedure is asked, so that its answer already
        // reflects it; 0 means stop.
        if (cancelInPicture) cancel_();
        // The spooler asks the abort procedure; once it says stop, the page is given up.
        if (!abort_()) aborted_ = true;
        return Call("picture", picture);
    }
    // After an abort both end calls are still recorded but answer false, so the code under test
    // sees the failure here and not at the picture.
    bool EndPage() override { return Call("end page", pageEnds && !aborted_); }
    bool EndDocument() override { return Call("end document", !aborted_); }
    void ReleasePrinter() override { calls.push_back("release"); }

private:
    // Records the call and passes the prepared answer through, so a failed step appears in the
    // list just like a successful one.
    bool Call(const char *what, bool result) {
        calls.push_back(what);
        return result;
    }
    int box_ = 0;
    bool aborted_ = false;
    std::function<void()> cancel_;
    std::function<int16_t()> abort_;
};

}  // namespace

TEST(Print, PrintsThePage) {
    ScopedRecordingPlatform platform;
    PrintFixture s;
    WindowRef owner = &s;
    RecordingPrinter printer;
    EXPECT_EQ(ViewPrintDIB(owner, &s.display(), &s.record(), &printer), 1);
    const std::vector<std::string> calls = {
        "choose",         "box " + std::string(s.record().fileName),
        "start document", "start page",
        "picture",        "end page",
        "end document",   "destroy box",
        "release"};
    EXPECT_EQ(printer.calls, calls);
    // The document name is the owner's caption cut to 40 characters.
    EXPECT_EQ(printer.documentName, "Nebulite - star.fit with a caption longe");
    ASSERT_EQ(printer.texts.size(), 8u);  // 5 lines, 2 axes, the centre line
    EXPECT_EQ(printer.texts[0].text, s.record().fileName);
    EXPECT_EQ(printer.texts[7].text,
              "center = RA  12 30 0.0000 DEC  00 00  0.000 (60 x 40) pixels");
    EXPECT_EQ(printer.texts[7].y, 400);
    // The region 60 x 40 from (20, 20), 40 times enlarged, one line below the centre line.
    EXPECT_EQ(printer.dstX, 0);
    EXPECT_EQ(printer.dstY, 450);
    EXPECT_EQ(printer.dstW, 2400);
    EXPECT_EQ(printer.dstH, 1600);
    EXPECT_EQ(printer.source.x0, 20);
    EXPECT_EQ(printer.source.y0, 20);
    // A byte read through the region checks the pixel pointer too, not just the region's numbers.
    EXPECT_EQ(printer.firstPixel, 40);
    // Equal texts mean that the window enabled at the end is the one that was disabled; the events
    // below add the order.
    EXPECT_EQ(platform->Texts("disable"), platform->Texts("enable"));
    ASSERT_EQ(platform->events.size(), 2u);
    EXPECT_EQ(platform->events[0].kind, "disable");
    EXPECT_EQ(platform->events[1].kind, "enable");
    EXPECT_EQ(printBox, nullptr);
    // The bitmap memory must be unlocked again after the print.
    EXPECT_EQ(MemLockCount(s.display().dibSlot), 0);
}

TEST(Print, NothingPrintedWithoutImageOrPrinter) {
    struct Case {
        const char *name;
        bool loaded, bitmap, chooses, stretches;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
    };
    // Slot and bitmap are checked before the printer is asked for. A cancelled choice leaves
    // nothing to release, while a printer found unable to stretch bitmaps has been chosen and must
    // be released. The result is 1 in each case.
    const Case cases[] = {
        {"slot not loaded", false, true, true, true, {}, {}},
        {"no bitmap", true, false, true, true, {}, {}},
        {"printer dialog cancelled", true, true, false, true, {"choose"}, {}},
        {"printer without bitmap stretching",
         true,
         true,
         true,
         false,
         {"choose", "release"},
         {"Output device cannot show image"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform platform;
        PrintFixture s;
        WindowRef owner = &s;
        s.record().loaded = c.loaded;
        int16_t dib = s.display().dibSlot;
        if (!c.bitmap) s.display().dibSlot = 0;
        RecordingPrinter printer;
        printer.chooses = c.chooses;
        printer.stretches = c.stretches;
        EXPECT_EQ(ViewPrintDIB(owner, &s.display(), &s.record(), &printer), 1);
        EXPECT_EQ(printer.calls, c.calls);
        EXPECT_EQ(platform->Texts("message"), c.messages);
        for (const RecordingPlatform::Event &e : platform->events) {
            if (e.kind == "message") {
                EXPECT_EQ(e.caption, "ViewPrintDIB");
            }
        }
        // These cases end before the print box opens, so the owner must not have been disabled.
        EXPECT_TRUE(platform->Texts("disable").empty());
        // The slot number returns before the fixture is destroyed, so that it ends with the bitmap
        // it was set up with.
        s.display().dibSlot = dib;
    }
}

TEST(Print, FailuresAndCancel) {
    struct Case {
        const char *name;
        bool starts, picture, pageEnds, cancel;
        int16_t result;
        std::vector<std::string> calls;  // after "choose" and the box
        std::vector<std::string> messages;
        size_t texts;
    };
    // A failed picture is reported but still gives 1, since the page comes out with its text. In
    // the Cancel case the box is destroyed before "picture" is listed, because the callback runs
    // inside StretchBitmap. The first "end page" then answers false, and the cancel path ends page
    // and document once more.
    const Case cases[] = {
        {"document cannot start: nothing drawn, not ended",
         false,
         true,
         true,
         false,
         0,
         {"start document", "destroy box", "release"},
         {},
         0},
        {"picture fails: the text stays, the page is printed",
         true,
         false,
         true,
         false,
         1,
         {"start document", "start page", "picture", "end page", "end document", "destroy box",
          "release"},
         {"Printing image failed"},
         8},
        {"page cannot end: the document is not ended",
         true,
         true,
         false,
         false,
         0,
         {"start document", "start page", "picture", "end page", "destroy box", "release"},
         {},
         8},
        {"Cancel: the box goes at once, page and document are ended",
         true,
         true,
         true,
         true,
         0,
         {"start document", "start page", "destroy box", "picture", "end page", "end page",
          "end document", "release"},
         {},
         8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform platform;
        PrintFixture s;
        WindowRef owner = &s;
        RecordingPrinter printer;
        printer.starts = c.starts;
        printer.picture = c.picture;
        printer.pageEnds = c.pageEnds;
        printer.cancelInPicture = c.cancel;
        EXPECT_EQ(ViewPrintDIB(owner, &s.display(), &s.record(), &printer), c.result);
        // Every case gets as far as the box, so these two calls are put in front of its own list.
        std::vector<std::string> calls = {"choose", "box " + std::string(s.record().fileName)};
        calls.insert(calls.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(printer.calls, calls);
        EXPECT_EQ(platform->Texts("message"), c.messages);
        EXPECT_EQ(printer.texts.size(), c.texts);
        // Disabled once, enabled once: by the print box on Cancel, else at the end.
        std::vector<std::string> kinds;
        for (const RecordingPlatform::Event &e : platform->events)
            if (e.kind == "enable" || e.kind == "disable") kinds.push_back(e.kind);
        EXPECT_EQ(kinds, (std::vector<std::string>{"disable", "enable"}));
        EXPECT_EQ(printBox, nullptr);
        // The flag keeps its value after the return and tells the user's Cancel from a failing
        // printer, though both give the result 0.
        EXPECT_EQ(userAbort, c.cancel ? 1 : 0);
    }
}

TEST(Print, PdfIsWholeOnlyWithItsTableWhereTheEndSays) {
    const std::string body = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
    const std::string table = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\n";
    // The number after startxref is the byte offset of the xref table. The body has 9 + 8 + 6 + 7
    // = 30 bytes, so the table starts at offset 30.
    const std::string whole = body + table + "startxref\n" + std::to_string(body.size()) +
                              "\n%%EOF\n";
    std::string lostInside = whole;
    // Five bytes fewer in the body move the table to 25 while the end still says 30. The end
    // itself is intact, so looking for the end mark alone would accept this file.
    lostInside.erase(10, 5);
    const struct {
        const char *name;
        std::string text;
        bool whole;
    } cases[] = {
        {"whole", whole, true},
        {"blanks after the end", whole + "\r\n ", true},
        {"cut short", whole.substr(0, whole.size() - 8), false},
        {"bytes lost on the way", lostInside, false},
        {"empty", "", false},
        {"no offset", body + table + "startxref\n\n%%EOF\n", false},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir.File("p.pdf"), c.text);
        EXPECT_EQ(PdfFileIsWhole(dir.File("p.pdf")), c.whole);
    }
    // A file that does not exist counts as not whole.
    EXPECT_FALSE(PdfFileIsWhole(dir.File("missing.pdf")));
}
