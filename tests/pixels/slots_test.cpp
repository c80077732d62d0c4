/*
 * Checks the numbered slots for open files and memory blocks: how many there are, what bad numbers
 * and null pointers return, and how reads, seeks and locks behave at their limits. Slots count
 * from 1 and 0 means failure, while a null file name gives 999. The slots are shared by the whole
 * program, so each test gives back what it takes; one left in use would shift the numbers the
 * counting tests expect.
 */
#include "pixels/slots.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/recording_platform.h"
#include "support/fits_fixture.h"
#include "support/slot_watch.h"

namespace {

// Every test of this program, not only these, is watched for slots it keeps.
[[maybe_unused]] const bool slotWatchInstalled = (SlotWatch::Install(), true);

// Frees the string when the scope ends, also when an ASSERT leaves the test early. Do not copy it:
// both copies would kill the same string.
struct OwnedName {
    explicit OwnedName(const std::string &text) : s(MakeFString(text.c_str())) {}
    ~OwnedName() { KillFString(s); }
    FString *s;
};

}  // namespace

TEST(FileSlots, NineSlotsThenNone) {
    TempDir dir;
    WriteText(dir.File("a"), "abc");
    OwnedName name(dir.File("a"));
    std::vector<int16_t> open;
    for (int i = 0; i < 9; ++i) {
        open.push_back(FileOpenRead(name.s));
        // The same file opened again takes a new slot, in order from 1, which holds only if no
        // slot is in use at the start.
        EXPECT_EQ(open.back(), i + 1);
    }
    EXPECT_EQ(FileOpenRead(name.s), 0);
    for (int16_t slot : open) EXPECT_EQ(FileClose(slot), 1);
    EXPECT_EQ(FileSlotsInUse(), 0);
}

TEST(FileSlots, NullNameAndBadSlots) {
    EXPECT_EQ(FileOpenRead(nullptr), 999);
    EXPECT_EQ(FileOpenWrite(nullptr), 999);
    char buf[4];
    // Just below the first slot, negative, just past the last of nine, and the 999 that a null
    // name returns, so passing that result on unchecked does no harm.
    for (int16_t slot : {int16_t(0), int16_t(-1), int16_t(10), int16_t(999)}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(FileClose(slot), 0);
        EXPECT_EQ(FileSeek(slot, 0), 0);
        EXPECT_EQ(FileRead(slot, buf, 4), 0);
        EXPECT_EQ(FileWrite(slot, buf, 4), 0);
        FString *target = MakeFString("x");
        EXPECT_EQ(FileSlotName(slot, target), 0);
        KillFString(target);
    }
    OwnedName missing("/nonexistent/dir/file.fit");
    // A file that cannot be opened gives 0, unlike the 999 for a null name.
    EXPECT_EQ(FileOpenRead(missing.s), 0);
}

TEST(FileSlots, ShortReadsAndSeekPastTheEnd) {
    TempDir dir;
    WriteBytes(dir.File("k"), Bytes(1000, 7));
    OwnedName name(dir.File("k"));
    int16_t slot = FileOpenRead(name.s);
    ASSERT_GT(slot, 0);
    std::vector<char> buf(2880);
    // A short read returns the bytes it got, and the next one 0 at the end of the file.
    EXPECT_EQ(FileRead(slot, buf.data(), 2880), 1000);
    EXPECT_EQ(FileRead(slot, buf.data(), 2880), 0);
    // Seeking past the end succeeds; only the read after it shows that nothing is there.
    EXPECT_EQ(FileSeek(slot, 5000), 1);
    EXPECT_EQ(FileRead(slot, buf.data(), 10), 0);
    EXPECT_EQ(FileRead(slot, nullptr, 10), 0);
    FString *copy = MakeFString("");
    EXPECT_EQ(FileSlotName(slot, copy), 1);
    EXPECT_STREQ(copy->data, name.s->data);
    KillFString(copy);
    EXPECT_EQ(FileClose(slot), 1);
}

TEST(FileSlots, OffsetsBeyondFourGigabytes) {
    TempDir dir;
    std::string path = dir.File("sparse");
    // Cut to 32 bits this would be 1 GiB + 17, which lies in the hole before the text and reads as
    // zeros, not "far".
    int64_t far = (int64_t(5) << 30) + 17;  // 5 GiB + 17: past any 32-bit offset
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseeko(f, far, SEEK_SET), 0);
        std::fputs("far", f);
        std::fclose(f);
    }
    OwnedName name(path);
    int16_t slot = FileOpenRead(name.s);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(FileSeek(slot, far), 1);
    char buf[3];
    EXPECT_EQ(FileRead(slot, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "far");
    FileClose(slot);
}

TEST(FileSlots, WriteThenReadBack) {
    TempDir dir;
    OwnedName name(dir.File("w"));
    int16_t slot = FileOpenWrite(name.s);
    ASSERT_GT(slot, 0);
    // Returns 1 for success, not the byte count that FileRead gives.
    EXPECT_EQ(FileWrite(slot, "hello", 5), 1);
    // Closed before the file is read back, so the check does not depend on buffering.
    EXPECT_EQ(FileClose(slot), 1);
    EXPECT_EQ(ReadBytes(dir.File("w")), Bytes({'h', 'e', 'l', 'l', 'o'}));
}

TEST(MemSlots, NineteenBlocksThenTheMessage) {
    ScopedRecordingPlatform rec;
    std::vector<int16_t> held;
    for (int i = 0; i < 19; ++i) held.push_back(MemAlloc(16));
    EXPECT_EQ(held.front(), 1);
    EXPECT_EQ(held.back(), 19);
    EXPECT_EQ(MemAlloc(16), 0);
    // The space at the end is part of the message.
    EXPECT_EQ(rec->Errors(), std::vector<std::string>{"All memory allocation slots used "});
    for (int16_t slot : held) MemFree(slot);
    EXPECT_EQ(MemSlotsInUse(), 0);
}

TEST(MemSlots, LocksNestAndFreeDropsThem) {
    int16_t slot = MemAlloc(100);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(MemSize(slot), 100);
    void *a = MemLock(slot);
    void *b = MemLock(slot);
    // A second lock gives the same address and only raises the count.
    EXPECT_EQ(a, b);
    EXPECT_EQ(MemLockCount(slot), 2);
    MemUnlock(slot);
    EXPECT_EQ(MemLockCount(slot), 1);
    MemFree(slot);  // still locked once: freed anyway
    EXPECT_EQ(MemSize(slot), 0);
    EXPECT_EQ(MemLock(slot), nullptr);
    // Numbers outside 1 to 19 are ignored, so callers may free a slot they never got.
    MemUnlock(0);
    MemFree(0);
    MemFree(-3);
    MemFree(20);
    EXPECT_EQ(MemLock(20), nullptr);
}

TEST(MemSlots, WritableRangesStayInsideTheirBlock) {
    int16_t slot = MemAlloc(64);
    unsigned char *p = static_cast<unsigned char *>(MemLock(slot));
    EXPECT_EQ(MemWritable(p, 64), 1);
    // 8 + 56 ends exactly at the block's 64 bytes; one byte more is refused.
    EXPECT_EQ(MemWritable(p + 8, 56), 1);
    EXPECT_EQ(MemWritable(p + 8, 57), 0);
    EXPECT_EQ(MemReadable(nullptr, 1), 0);
    int local[4];
    // Memory that belongs to no slot, here on the stack, passes too.
    EXPECT_EQ(MemWritable(local, sizeof local), 1);
    MemFree(slot);
}
