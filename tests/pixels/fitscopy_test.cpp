/*
 * Exercises DeepCopyFITSfile, which copies a FITS file, expanding it if gzipped, to another path.
 * Each test builds a source in a temporary directory, runs the copy and checks the return value,
 * the recorded messages and the bytes of the files involved. Success returns 1 and failure 0, and
 * slot counts are checked to catch files or memory still held. The later tests put an old file at
 * the target beforehand, to prove that a failed copy leaves it unchanged.
 */
#include "pixels/fitscopy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pixels/gzreader.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/file_limit.h"
#include "support/fits_fixture.h"

namespace {

// Owns the two strings handed to the copy and frees them when the scope ends, also when a failed
// ASSERT leaves it early.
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
    // Rows of 1440 bytes, two to a record: 10 records give 18 rows, 25920 bytes, after the header.
    // The values repeat every 251 bytes, which does not divide 2880, so neighbouring records
    // differ and a swapped or repeated one would show.
    Bytes file = MakeFits(8, {1440, 2 * (records - 1)}, [](long long i) { return i % 251; });
    file.resize(file.size() + tail, 'x');
    return file;
}

}  // namespace

TEST(FitsCopy, CopiesWholeRecords) {
    struct Case {
        const char *name;
        Bytes source;
        int16_t rc;
        size_t records;
        std::vector<std::string> errors;
    };
    // The return value needs at least three records: two are copied in full and still give 0 with
    // a message. Bytes after the last whole record are left out, so the source with a tail of 100
    // gives 8640 of its 8740 bytes.
    const Case cases[] = {
        {"ten records", Records(10), 1, 10, {}},
        {"three records and a tail", Records(3, 100), 1, 3, {}},
        {"two records", Records(2), 0, 2, {"DeepCopyFITSfile: Error copying file 2"}},
        {"shorter than a record", Bytes(1000, ' '), 0, 0, {"FITSinRead_buffer: Not FITS image"}},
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
    for (const Bytes &plain :
         {Records(6), Bytes(MakeFits(16, {10, 10}, [](long long) { return 0; }))}) {
        SCOPED_TRACE(plain.size());
        ScopedRecordingPlatform rec;
        TempDir dir;
        WriteBytes(dir.File("in.fiz"), Gzip(plain));
        Names n(dir.File("in.fiz"), dir.File("out.fit"));
        // The same three-record minimum applies to the expanded size, not to the compressed one.
        // The small image falls below it, yet its copy must be complete.
        int16_t expected = plain.size() >= 3 * 2880 ? 1 : 0;
        EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), expected);
        EXPECT_EQ(ReadBytes(dir.File("out.fit")), plain);
        if (!expected) {
            EXPECT_EQ(rec->Errors(),
                      std::vector<std::string>{"DeepCopyFITSfile: Error copying file 2"});
        }
        // The gzip reader lets its history window go with the copy.
        EXPECT_EQ(MemSlotsInUse(), 0);
    }
}

TEST(FitsCopy, RefusesToOverwriteItsSource) {
    TempDir dir;
    const Bytes source = Records(4);
    WriteBytes(dir.File("in.fit"), source);
    ASSERT_EQ(symlink(dir.File("in.fit").c_str(), dir.File("link.fit").c_str()), 0);
    ASSERT_EQ(link(dir.File("in.fit").c_str(), dir.File("hard.fit").c_str()), 0);
    // Four ways to name the same file: its own path, a path with an extra dot, a symbolic link and
    // a hard link. Comparing the path strings would catch only the first.
    for (const std::string &target : {dir.File("in.fit"), dir.path() + "/./in.fit",
                                      dir.File("link.fit"), dir.File("hard.fit")}) {
        SCOPED_TRACE(target);
        ScopedRecordingPlatform rec;
        Names n(dir.File("in.fit"), target);
        EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), 0);
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{
                                     "DeepCopyFITSfile: The output file is the input file itself"});
        // The source is written once for all four targets, so it must come through each refusal
        // whole for the next round to mean anything.
        EXPECT_EQ(ReadBytes(dir.File("in.fit")), source);
    }
}

TEST(FitsCopy, ReportsFilesItCannotUse) {
    struct Case {
        const char *name;
        std::string source, target;
        std::vector<std::string> errors;
    };
    TempDir dir;
    WriteBytes(dir.File("in.fit"), Records(4));
    // /dev/full can be opened but fails on writing, so the expected message about opening shows
    // that a device is turned down before any data go to it.
    const Case cases[] = {
        {"no source",
         dir.File("missing.fit"),
         dir.File("out.fit"),
         {"DeepCopyFITSfile: Error opening input file"}},
        {"target in a missing directory",
         dir.File("in.fit"),
         dir.File("no/such/out.fit"),
         {"DeepCopyFITSfile: Error opening output file"}},
        {"a device as target",
         dir.File("in.fit"),
         "/dev/full",
         {"DeepCopyFITSfile: Error opening output file"}},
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

namespace {

// The names in dir, sorted.
std::vector<std::string> DirNames(const TempDir &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FitsCopy, AFailedCopyLeavesTheOldTargetAsItWas) {
    // Whatever stops the copy, the target keeps its old bytes and no part copy is left.
    const Bytes image = Records(6);
    Bytes header(image.begin(), image.begin() + 2880);
    Bytes zeros(20000, 0);
    struct Case {
        const char *name;
        Bytes source;
        size_t fileLimit;  // 0: none
        std::vector<std::string> errors;
    };
    // The image has 17280 bytes: a header of 2880 and 14400 of data. Cut at 8740 bytes it keeps
    // 5860 data bytes, the number in the message. The file limit of 10000 lies inside the image,
    // so writing fails after part of it has gone out.
    const Case cases[] = {
        {"empty source", {}, 0, {"FITSinRead_buffer: Not FITS image"}},
        {"data cut short",
         Bytes(image.begin(), image.begin() + 3 * 2880 + 100),
         0,
         {"$S ends after 5860 of 14400 data bytes"}},
        {"header alone", header, 0, {"$S ends after 0 of 14400 data bytes"}},
        {"compressed zeros, no SIMPLE card",
         Gzip(zeros),
         0,
         {"FITShead::valid_check: Invalid FITS (no SIMPLE = ... T)",
          "FITSin_get_head: Error -1 parsing FITS header; me is not a valid FITS image"}},
        {"full disk", image, 10000, {"DeepCopyFITSfile: Error writing FITS file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("in.fit"), c.source);
        WriteText(dir.File("out.fit"), "old");
        ScopedRecordingPlatform rec;
        Names n(dir.File("in.fit"), dir.File("out.fit"));
        {
            // The limit lasts only for this block, so that reading back the results and writing
            // the next case's files happen without it. A null pointer means that the case has no
            // limit.
            std::unique_ptr<ScopedFileSizeLimit> full;
            if (c.fileLimit) full = std::make_unique<ScopedFileSizeLimit>(c.fileLimit);
            EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), 0);
        }
        std::vector<std::string> errors = c.errors;
        // $S stands for the source path, which is not known until the case has its own directory;
        // it is replaced in a copy because the cases are const.
        for (std::string &e : errors)
            if (e.compare(0, 2, "$S") == 0) e.replace(0, 2, dir.File("in.fit"));
        EXPECT_EQ(rec->Errors(), errors);
        EXPECT_EQ(ReadBytes(dir.File("out.fit")), Bytes({'o', 'l', 'd'}));
        // A part copy under whatever name would appear here as a third entry.
        EXPECT_EQ(DirNames(dir), (std::vector<std::string>{"in.fit", "out.fit"}));
        GzClose();  // a compressed source leaves the reader attached
        EXPECT_EQ(FileSlotsInUse(), 0);
        EXPECT_EQ(MemSlotsInUse(), 0);
    }
}

TEST(FitsCopy, ADirectoryOrDeviceAsSourceIsRefusedBeforeTheTarget) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    WriteText(dir.File("out.fit"), "old");
    // /dev/zero never comes to an end when read, so it has to be refused by its file type and not
    // by what it delivers.
    const struct {
        std::string source, message;
    } cases[] = {
        {dir.File("folder"), dir.File("folder") + " is a directory"},
        {"/dev/zero", "/dev/zero is not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        ScopedRecordingPlatform rec;
        Names n(c.source, dir.File("out.fit"));
        EXPECT_EQ(DeepCopyFITSfile(n.source, n.target), 0);
        EXPECT_EQ(rec->Errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(ReadBytes(dir.File("out.fit")), Bytes({'o', 'l', 'd'}));
    }
}
