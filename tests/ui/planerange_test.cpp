/*
 * Checks how dialog text becomes a number, and the two dialogs that set the shown plane and the
 * pixel value range. A queued script plays the user: the command function opens the dialog, the
 * script fills in fields and presses buttons, and the test then looks at the first display record.
 * An accepted OK stores the input and ends the dialog, while a refused one beeps, stays open and
 * leaves the record as it was. The cancel and help tests call the dialog objects directly.
 */
#include "ui/planerange.h"

#include <gtest/gtest.h>

#include "platform/recording_platform.h"
#include "support/dialog_script.h"
#include "support/slot_fixture.h"

TEST(DialogText, IntegerAsDialogFieldsReadIt) {
    struct Case {
        const char *name;
        const char *text;
        bool isSigned;
        int16_t ok;
        int32_t value;
    };
    // The result is a 32-bit signed number in both modes, so the unsigned top is 2147483647 as
    // well; unsigned mode differs in refusing a minus sign. Blanks are skipped around the number
    // but not inside it.
    const Case cases[] = {
        {"plain", "12", false, 1, 12},
        {"blanks around", "  12 ", false, 1, 12},
        {"empty", "", false, 0, 0},
        {"letters after digits", "12a", false, 0, 0},
        {"sign unsigned", "-3", false, 0, 0},
        {"sign signed", "-3", true, 1, -3},
        {"past 16 bits", "65536", false, 1, 65536},
        {"unsigned top", "2147483647", false, 1, 2147483647},
        {"unsigned past top", "2147483648", false, 0, 0},
        {"signed past top", "2147483648", true, 0, 0},
        {"signed bottom", "-2147483648", true, 1, INT32_MIN},
        {"signed past bottom", "-2147483649", true, 0, 0},
        {"many digits", "99999999999999999999", false, 0, 0},
        {"only a sign", "-", true, 0, 0},
        {"inner blank", "1 2", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that no case expects, which shows that a failed conversion writes 0
        // instead of leaving the output alone.
        int32_t v = 99;
        EXPECT_EQ(DialogTextToInt(c.text, c.isSigned, &v), c.ok);
        EXPECT_EQ(v, c.value);
    }
}

TEST(PlaneDialog, AcceptsOnlyPlanesOfTheImage) {
    struct Case {
        const char *name;
        int32_t planes;
        const char *text;
        bool ok;
        int32_t plane;
    };
    // Planes are typed from 1 and stored from 0, so "5" of 5 planes stores 4. The 40000 case needs
    // more than a signed 16-bit number.
    const Case cases[] = {
        {"single plane, 1", 1, "1", true, 0},
        {"the last of 40000", 40000, "40000", true, 39999},
        {"single plane, 2", 1, "2", false, 7},
        {"zero", 5, "0", false, 7},
        {"last", 5, "5", true, 4},
        {"above", 5, "6", false, 7},
        {"negative", 5, "-2", false, 7},
        {"text", 5, "two", false, 7},
        {"empty", 5, "", false, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImageSlots slots;
        ScopedRecordingPlatform rec;
        ScopedDialogRunner runner;
        DisplayRecord &d = displayRecords[0];
        d.planeCount = c.planes;
        // No accepted case stores 7, so finding it afterwards means that nothing was written. The
        // dialog shows it as 8, even where the image has fewer planes.
        d.plane = 7;
        // Queued before the command because the dialog runs inside PlaneCommand; the locals
        // captured by reference are still alive then.
        runner->scripts.push_back([&](DialogModel &m) {
            EXPECT_EQ(m.ItemText(kPlanePrompt),
                      "Enter image plane (1-" + std::to_string(c.planes) + ")");
            EXPECT_EQ(m.ItemText(kPlaneText), "8");
            m.SetItemText(kPlaneText, c.text);
            m.OnCommand(IDOK);
            EXPECT_EQ(m.Ended(), c.ok);
            EXPECT_EQ(rec->Texts("beep").size(), c.ok ? 0u : 1u);
            EXPECT_EQ(m.ItemText(kPlaneText), c.text);  // the typed text stays
            // A refused OK leaves the dialog open, so the script has to cancel it to bring
            // PlaneCommand to its end.
            if (!c.ok) m.OnCommand(IDCANCEL);
        });
        PlaneCommand(nullptr);
        EXPECT_EQ(d.plane, c.plane);
    }
}

TEST(PlaneDialog, CancelAndHelp) {
    ScopedImageSlots slots;
    ScopedRecordingPlatform rec;
    DisplayRecord &d = displayRecords[0];
    d.planeCount = 3;
    d.plane = 1;
    PlaneDialog dialog(&d);
    dialog.OnInit();
    dialog.OnCommand(kHelpButton);
    ASSERT_EQ(rec->events.size(), 1u);
    EXPECT_EQ(rec->events[0].kind, "help");
    EXPECT_EQ(rec->events[0].caption, "Plane");
    EXPECT_FALSE(dialog.Ended());
    // OK would take this text as plane 2 of 0 to 2; the plane still being 1 at the end shows that
    // Cancel drops valid input too.
    dialog.SetItemText(kPlaneText, "3");
    dialog.OnCommand(IDCANCEL);
    EXPECT_TRUE(dialog.Ended());
    EXPECT_EQ(dialog.Result(), 1);
    EXPECT_EQ(d.plane, 1);
}

TEST(PixRanDialog, StoresTwoNumbersOrBeeps) {
    struct Case {
        const char *name;
        const char *low, *high;
        bool ok;
        float rangeLow, rangeHigh;
    };
    // The two numbers are stored together or not at all: "1" with "high" leaves 3 and 4, not 1 and
    // 4. A low value above the high one is neither swapped nor refused. 1e39 is a valid double but
    // exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"exponents", "1e3", "5e4", true, 1000, 50000},
        {"zeros mean automatic", "0", "0", true, 0, 0},
        {"low above high kept", "9", "-2.5", true, 9, -2.5f},
        {"empty low", "", "5", false, 3, 4},
        {"text high", "1", "high", false, 3, 4},
        {"not a number", "nan", "5", false, 3, 4},
        {"beyond a float", "1", "1e39", false, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImageSlots slots;
        ScopedRecordingPlatform rec;
        ScopedDialogRunner runner;
        DisplayRecord &d = displayRecords[0];
        // These limits of the image appear just in the dialog's information text; the edit fields
        // start from the display record's 3 and 4.
        imageRecords[0].dataMin = -1.5f;
        imageRecords[0].dataMax = 2500;
        d.rangeLow = 3;
        d.rangeHigh = 4;
        runner->scripts.push_back([&](DialogModel &m) {
            EXPECT_EQ(m.ItemText(kRangeOfImage), "( -1.5 -> 2500)");
            EXPECT_EQ(m.ItemText(kRangeMin), "3");
            EXPECT_EQ(m.ItemText(kRangeMax), "4");
            m.SetItemText(kRangeMin, c.low);
            m.SetItemText(kRangeMax, c.high);
            m.OnCommand(IDOK);
            EXPECT_EQ(m.Ended(), c.ok);
            if (m.Ended()) {
                EXPECT_EQ(m.Result(), 0);
            }
            EXPECT_EQ(rec->Texts("beep").size(), c.ok ? 0u : 1u);
        });
        PixRanCommand(nullptr);
        EXPECT_EQ(d.rangeLow, c.rangeLow);
        EXPECT_EQ(d.rangeHigh, c.rangeHigh);
    }
}

TEST(PixRanDialog, HelpKeyWordAndCancelResult) {
    ScopedImageSlots slots;
    ScopedRecordingPlatform rec;
    PixRanDialog dialog(&displayRecords[0], &imageRecords[0]);
    dialog.OnInit();
    dialog.OnCommand(kHelpButton);
    // at() throws if no help event was recorded, where an index would read past the end.
    EXPECT_EQ(rec->events.at(0).caption, "Pixel Range");
    dialog.OnCommand(IDCANCEL);
    // Cancel gives 1, while an accepted OK gives 0.
    EXPECT_EQ(dialog.Result(), 1);
}
