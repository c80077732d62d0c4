// The viewer's side of the conversation with its tile worker, against workers written in sh
// that die, hang or talk nonsense at each step: one message each, and a source that stays
// stopped after. The real worker's decoding is tested in tileimage_test.cpp.
#include "pixels/tileworker.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pixels/tileimage.h"
#include "platform/recording_platform.h"
#include "support/fits_fixture.h"

namespace {

// A record's bytes as printf's octal escapes.
template <class T>
std::string Octal(const T &record) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&record);
    std::string out;
    for (size_t i = 0; i < sizeof record; ++i) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", bytes[i]);
        out += escape;
    }
    return out;
}

// A 10 x 4 image in tiles of 10 x 2.
TileShapeRecord Shape() {
    TileShapeRecord shape;
    shape.bitpix = -32;
    shape.naxis = 2;
    shape.dims[0] = 10, shape.dims[1] = 4;
    shape.tiles[0] = 10, shape.tiles[1] = 2;
    return shape;
}

// The worker's first answer, the shape, as a line of sh.
std::string SayShape() {
    TileReply reply;
    reply.kind = kTileShapeReply;
    reply.size = sizeof(TileShapeRecord);
    return "printf '" + Octal(reply) + Octal(Shape()) + "' >&3\n";
}

// Reads one request, as a line of sh.
std::string TakeRequest() {
    return "head -c " + std::to_string(sizeof(TileRequest)) + " <&3 >/dev/null\n";
}

// Writes the rows of the band being decoded into the shared buffer, as the worker does.
std::string NoteRows(int64_t first, int64_t last) {
    struct {
        int64_t first, last;
    } rows{first, last};
    return "printf '" + Octal(rows) + "' | dd of=/proc/$$/fd/4 conv=notrunc 2>/dev/null\n";
}

std::string Failure(int64_t firstRow, int64_t lastRow, const std::string &reason) {
    TileReply reply;
    reply.kind = kTileFailedReply;
    reply.first = firstRow;
    reply.last = lastRow;
    reply.size = static_cast<int64_t>(reason.size());
    return "printf '" + Octal(reply) + reason + "' >&3\n";
}

// NEBULITE_TILE_WORKER set to a script of sh for the scope, and a short patience.
class ScriptedWorker {
public:
    ScriptedWorker(const TempDir &dir, const std::string &body) {
        const std::string path = dir.File("worker.sh");
        WriteText(path, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        setenv("NEBULITE_TILE_WORKER", path.c_str(), 1);
        SetTileWorkerPatience(200);
    }
    ~ScriptedWorker() {
        unsetenv("NEBULITE_TILE_WORKER");
        SetTileWorkerPatience(0);
    }
};

}  // namespace

TEST(TileWorker, AWorkerThatFailsBeforeTheShapeGivesTheSourcesProblem) {
    TempDir dir;
    const std::string file = dir.File("any.fits.fz");
    WriteText(file, "not read by these workers");
    struct Case {
        const char *name;
        std::string body;
        std::string problem;
    };
    const Case cases[] = {
        {"exits", "exit 3\n", "the decoder stopped on them (exit status 3)"},
        {"is killed", "kill -SEGV $$\n",
         "the decoder stopped on them (signal 11, Segmentation fault)"},
        {"hangs", "exec sleep 30\n",
         "the decoder stopped on them (it answered nothing for 0.2 s and was stopped)"},
        {"talks nonsense",
         "printf 'no shape but words, more than a reply is long' >&3\nexec sleep 30\n",
         "the decoder stopped on them (its answer made no sense)"},
        {"refuses the HDU", Failure(0, 0, "ZTILE1 = 0") + "exec sleep 30\n", "ZTILE1 = 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorker worker(dir, c.body);
        TileHduPlace tileHdu;
        tileHdu.path = file;
        tileHdu.hdu = 1;
        std::string problem;
        std::unique_ptr<PixelSource> source(MakeTileSource(tileHdu, &problem));
        EXPECT_FALSE(source);
        EXPECT_EQ(problem, c.problem);
    }
    setenv("NEBULITE_TILE_WORKER", dir.File("none").c_str(), 1);
    TileHduPlace tileHdu;
    tileHdu.path = file;
    std::string problem;
    EXPECT_FALSE(MakeTileSource(tileHdu, &problem));
    EXPECT_EQ(problem, "the tile decoder " + dir.File("none") +
                           " cannot be started: No such file or directory");
    unsetenv("NEBULITE_TILE_WORKER");
}

TEST(TileWorker, AWorkerThatFailsOnARequestGivesOneMessageAndTheSourceStaysStopped) {
    TempDir dir;
    const std::string file = dir.File("any.fits.fz");
    WriteText(file, "not read by these workers");
    const std::string damaged = "TileStore: The tiles of rows 3 to 4 of HDU 1 of " + file +
                                " are damaged: the decoder stopped on them (";
    const std::string whole = "TileStore: The tile data of HDU 1 of " + file +
                              " are damaged: the decoder stopped on them (";
    struct Case {
        const char *name;
        std::string body;
        std::string message;
        bool stopped;  // later reads fail at once, without a message
    };
    const Case cases[] = {
        {"dies on a band", NoteRows(3, 4) + "kill -SEGV $$\n",
         damaged + "signal 11, Segmentation fault)", true},
        {"dies before a band", "exit 0\n", whole + "exit status 0)", true},
        {"hangs on a band", NoteRows(3, 4) + "exec sleep 30\n",
         damaged + "it answered nothing for 0.2 s and was stopped)", true},
        {"talks nonsense", "printf 'thirty-two bytes of anything else..' >&3\nexec sleep 30\n",
         whole + "its answer made no sense)", true},
        // Asked again for only the pixels needed after it refused those read ahead.
        {"refuses a band",
         Failure(3, 4, "tile 2: bad") + TakeRequest() + Failure(3, 4, "tile 2: bad") +
             "exec sleep 30\n",
         "TileStore: Error decoding the tiles of rows 3 to 4 of HDU 1 of " + file + ": tile 2: bad",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorker worker(dir, SayShape() + TakeRequest() + c.body);
        ScopedRecordingPlatform rec;
        TileHduPlace tileHdu;
        tileHdu.path = file;
        tileHdu.hdu = 1;
        std::string problem;
        std::unique_ptr<PixelSource> source(MakeTileSource(tileHdu, &problem));
        ASSERT_TRUE(source) << problem;
        float row[10];
        EXPECT_EQ(source->Read(20, 10, row), 1);
        ASSERT_EQ(rec->Errors().size(), 1u);
        EXPECT_EQ(rec->Errors()[0], c.message);
        if (c.stopped) {
            EXPECT_EQ(source->Read(0, 10, row), 1);
            EXPECT_EQ(rec->Errors().size(), 1u);
        }
        // Outside the image: said here, the worker not asked.
        EXPECT_EQ(source->Read(35, 10, row), 3);
    }
}

TEST(TileWorker, ItsCommandLineCarriesTheHdu) {
    TileHduPlace tileHdu;
    tileHdu.path = "/data/m 31.fits.gz";
    tileHdu.hdu = 2;
    tileHdu.gzip = true;
    tileHdu.hduStart = 8640;
    tileHdu.hduBytes = 123456789012;
    std::vector<std::string> args = TileWorkerArguments(tileHdu);
    args.insert(args.begin(), "nebulite-tiles");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    TileHduPlace back;
    ASSERT_TRUE(ParseTileWorkerArguments(static_cast<int>(argv.size()), argv.data(), &back));
    EXPECT_EQ(back.path, tileHdu.path);
    EXPECT_EQ(back.hdu, 2);
    EXPECT_TRUE(back.gzip);
    EXPECT_EQ(back.hduStart, 8640);
    EXPECT_EQ(back.hduBytes, 123456789012);
    char *bad[] = {argv[0], argv[1], argv[2], argv[3], argv[4], const_cast<char *>("zip")};
    EXPECT_FALSE(ParseTileWorkerArguments(6, bad, &back));
    EXPECT_FALSE(ParseTileWorkerArguments(3, argv.data(), &back));
}

TEST(TileWorker, AWorkerHoldsNoneOfTheViewersFiles) {
    TempDir dir;
    const std::string file = dir.File("any.fits.fz");
    WriteText(file, "not read by this worker");
    // A file the viewer holds open (without close-on-exec) as descriptor 7.
    const int held = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::dup2(held, 7), 7);
    ScriptedWorker worker(dir, "[ -e /proc/$$/fd/7 ] && exit 7\n" + SayShape() + "exec sleep 30\n");
    TileHduPlace tileHdu;
    tileHdu.path = file;
    std::string problem;
    std::unique_ptr<PixelSource> source(MakeTileSource(tileHdu, &problem));
    EXPECT_TRUE(source) << problem;
    ::close(7);
    ::close(held);
}

// A read asks ahead to a full buffer; when those pixels are refused, the ones asked for are
// asked alone, and served without a message.
TEST(TileWorker, RowsReadAheadThatAreRefusedLeaveTheRowsAskedFor) {
    TempDir dir;
    const std::string file = dir.File("any.fits.fz");
    WriteText(file, "not read by this worker");
    TileReply served;
    served.kind = kTilePixelsReply;
    served.bands = 1;
    served.first = 20;  // pixels 20 .. 29: the fresh buffer's zeros
    served.last = 10;
    ScriptedWorker worker(dir, SayShape() + TakeRequest() + Failure(3, 4, "tile 2: bad") +
                                   TakeRequest() + "printf '" + Octal(served) +
                                   "' >&3\nexec sleep 30\n");
    ScopedRecordingPlatform rec;
    TileHduPlace tileHdu;
    tileHdu.path = file;
    std::string problem;
    std::unique_ptr<PixelSource> source(MakeTileSource(tileHdu, &problem));
    ASSERT_TRUE(source) << problem;
    float row[10];
    std::fill(row, row + 10, 7.f);
    EXPECT_EQ(source->Read(20, 10, row), 0);
    EXPECT_EQ(row[0], 0.f);
    EXPECT_EQ(row[9], 0.f);
    EXPECT_TRUE(rec->Errors().empty());
}
