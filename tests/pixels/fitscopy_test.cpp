#include "pixels/fitscopy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace {

struct Names {
    Names(const std::string &a, const std::string &b)
        : source(MakeFString(a.c_str())), target(MakeFString(b.c_str())) {}
    ~Names() {
        KillFString(source);
        KillFString(target);
    }
    FString *source, *target;
};

// A FITS file of `records` whole records: one header record, then data records.
Bytes Records(int records, size_t tail = 0) {
    Bytes file = MakeFits(8, {2880, records - 1}, [](long long i) { return i % 251; });
    file.resize(file.size() + tail, 'x');
    return file;
}

}  // namespace

TEST(FitsCopy, CopiesWholeRecords) {
    struct Case { const char *name; Bytes source; int16_t rc; size_t records; std::vector<std::string> errors; };
    const Case cases[] = {
        {"ten records", Records(10), 1, 10, {}},
        {"three records and a tail", Records(3, 100), 1, 3, {}},
        {"two records", Records(2), 0, 2, {"DeepCopyFITSfile: Error copying file 2"}},
        {"shorter than a record", Bytes(1000, ' '), 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        TempDir dir;
        WriteBytes(dir.File("in.fit"), c.source);
        Names n(dir.File("in.fit"), dir.File("out.fit"));
        EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), c.rc);
        Bytes out = ReadBytes(dir.File("out.fit"));
        EXPECT_EQ(out, Bytes(c.source.begin(), c.source.begin() + c.records * 2880));
        EXPECT_EQ(rec->Errors(), c.errors);
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_EQ(MemSlotsInUse(), 0);
    }
}

TEST(FitsCopy, ExpandsCompressedSources) {
    // The small one compresses to well under one record.
    for (const Bytes &plain : {Records(6), Bytes(MakeFits(16, {10, 10}, [](long long) { return 0; }))}) {
        SCOPED_TRACE(plain.size());
        ScopedRecordingPlatform rec;
        TempDir dir;
        WriteBytes(dir.File("in.fiz"), Gzip(plain));
        Names n(dir.File("in.fiz"), dir.File("out.fit"));
        int16_t expected = plain.size() >= 3 * 2880 ? 1 : 0;
        EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), expected);
        EXPECT_EQ(ReadBytes(dir.File("out.fit")), plain);
        if (!expected) {
            EXPECT_EQ(rec->Errors(), std::vector<std::string>{"DeepCopyFITSfile: Error copying file 2"});
        }
    }
}

TEST(FitsCopy, RefusesToOverwriteItsSource) {
    TempDir dir;
    const Bytes source = Records(4);
    WriteBytes(dir.File("in.fit"), source);
    ASSERT_EQ(symlink(dir.File("in.fit").c_str(), dir.File("link.fit").c_str()), 0);
    ASSERT_EQ(link(dir.File("in.fit").c_str(), dir.File("hard.fit").c_str()), 0);
    for (const std::string &target : {dir.File("in.fit"), dir.path() + "/./in.fit",
                                      dir.File("link.fit"), dir.File("hard.fit")}) {
        SCOPED_TRACE(target);
        ScopedRecordingPlatform rec;
        Names n(dir.File("in.fit"), target);
        EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), 0);
        EXPECT_EQ(rec->Errors(),
                  std::vector<std::string>{"DeepCopyFITSfile: The output file is the input file itself"});
        EXPECT_EQ(ReadBytes(dir.File("in.fit")), source);
    }
}

TEST(FitsCopy, ReportsFilesItCannotUse) {
    struct Case { const char *name; std::string source, target; std::vector<std::string> errors; };
    TempDir dir;
    WriteBytes(dir.File("in.fit"), Records(4));
    const Case cases[] = {
        {"no source", dir.File("missing.fit"), dir.File("out.fit"),
         {"DeepCopyFITSfile: Error opening input file"}},
        {"target in a missing directory", dir.File("in.fit"), dir.File("no/such/out.fit"),
         {"DeepCopyFITSfile: Error opening output file"}},
        {"full disk", dir.File("in.fit"), "/dev/full", {"DeepCopyFITSfile: Error writing FITS file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingPlatform rec;
        Names n(c.source, c.target);
        EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), 0);
        EXPECT_EQ(rec->Errors(), c.errors);
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
    EXPECT_EQ(ReadBytes(dir.File("in.fit")), Records(4));
}
