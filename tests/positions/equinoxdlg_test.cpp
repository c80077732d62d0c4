/*
 * Drives the equinox dialog, and the command that opens it, through the dialog's model. The choice
 * is read back from the model's check marks, while outputEquinox is the global that the dialog
 * opens from and writes to. Each EquinoxCommand() call takes the next queued script, which plays
 * the user, so scripts are queued before the command. The last test follows a choice into the
 * descriptors of the images in the slots.
 */
#include "positions/equinoxdlg.h"

#include <gtest/gtest.h>

#include "fits/image.h"
#include "fits/imageslots.h"
#include "platform/recording_platform.h"
#include "support/dialog_script.h"
#include "support/slot_fixture.h"

namespace {

// Walks the choice ids, which run without a gap from kEquinoxOfImage to kEquinoxB1950, and returns
// the checked one, or 0 for none; a second check mark fails the test.
int16_t Selected(const DialogModel &d) {
    int16_t selected = 0;
    for (int16_t id = kEquinoxOfImage; id <= kEquinoxB1950; ++id) {
        if (d.IsChecked(id)) {
            EXPECT_EQ(selected, 0) << "two choices checked";
            selected = id;
        }
    }
    return selected;
}

}  // namespace

TEST(EquinoxDialog, OpensOnTheChoiceInForce) {
    struct Case {
        const char *name;
        float equinox;
        int16_t selected;
    };
    // Zero and the negative start-up value both select the image's own equinox; 1949.5 selects
    // B1950, so the match is not an exact one.
    const Case cases[] = {{"start-up value", -1, kEquinoxOfImage},
                          {"zero", 0, kEquinoxOfImage},
                          {"J2000", 2000, kEquinoxJ2000},
                          {"B1950", 1950, kEquinoxB1950},
                          {"just above 1949", 1949.5f, kEquinoxB1950}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImageSlots slots;
        outputEquinox = c.equinox;
        EquinoxDialog d;
        d.CheckItem(kEquinoxJ2000, true);  // cleared at opening
        d.OnInit();
        EXPECT_EQ(Selected(d), c.selected);
    }
}

TEST(EquinoxDialog, ChoiceClosesAtOnceAndReopensOnIt) {
    ScopedImageSlots slots;
    ScopedRecordingPlatform rec;
    ScopedDialogRunner runner;
    runner->scripts.push_back([](DialogModel &d) { d.OnCommand(kEquinoxB1950); });
    EquinoxCommand(nullptr);
    EXPECT_EQ(outputEquinox, 1950.0f);
    runner->scripts.push_back([](DialogModel &d) {
        EXPECT_EQ(Selected(d), kEquinoxB1950);
        d.OnCommand(kEquinoxJ2000);
    });
    EquinoxCommand(nullptr);
    EXPECT_EQ(outputEquinox, 2000.0f);
    runner->scripts.push_back([](DialogModel &d) { d.OnCommand(kEquinoxOfImage); });
    EquinoxCommand(nullptr);
    EXPECT_EQ(outputEquinox, -1.0f);
}

TEST(EquinoxDialog, CancelCloseAndHelpChangeNothing) {
    ScopedImageSlots slots;
    ScopedRecordingPlatform rec;
    ScopedDialogRunner runner;
    outputEquinox = 2000;
    // Help leaves the dialog open, while Cancel ends it with result 1. The second command gets the
    // other script and is closed instead.
    runner->scripts.push_back([](DialogModel &d) {
        d.OnCommand(kHelpButton);
        EXPECT_FALSE(d.Ended());
        d.OnCommand(IDCANCEL);
        EXPECT_EQ(d.Result(), 1);
    });
    runner->scripts.push_back([](DialogModel &d) { d.OnClose(); });
    EquinoxCommand(nullptr);
    EquinoxCommand(nullptr);
    EXPECT_EQ(outputEquinox, 2000.0f);
    ASSERT_EQ(rec->Texts("help").size(), 1u);
    EXPECT_EQ(rec->events[0].caption, "Set Equinox");
}

TEST(EquinoxCommand, HandsTheChoiceToEveryImageWithADescriptor) {
    ScopedImageSlots slots;
    ScopedRecordingPlatform rec;
    ScopedDialogRunner runner;
    ImageDescriptor descriptor = {};
    descriptor.equinox = 0;  // no equinox in the header: copied all the same
    descriptor.outputEquinox = -1;
    Image withDescriptor = {nullptr, &descriptor, 0, nullptr};
    Image failedLoad = {nullptr, nullptr, 1, nullptr};  // a header that did not load
    // The image without a descriptor comes first, so the command has to step over the null pointer
    // and still reach slot 1.
    imageRecords[0].image = &failedLoad;
    imageRecords[1].image = &withDescriptor;
    runner->scripts.push_back([](DialogModel &d) { d.OnCommand(kEquinoxJ2000); });
    EquinoxCommand(nullptr);
    EXPECT_EQ(descriptor.outputEquinox, 2000.0f);
    EXPECT_EQ(failedLoad.descriptor, nullptr);
}
