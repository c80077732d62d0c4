/*
 * Checks that saving one image of a FITS file, picked by a bracketed name or number, gives a plain
 * file of its own, and that a save onto the input is refused. The tests build inputs in a
 * temporary directory and run DeepCopyFITSfile while a recording platform collects error messages.
 * Split then parts the result into header keywords and data, so that each can be judged alone.
 */
#include "pixels/imagecopy.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixels/fitscopy.h"
#include "pixels/slots.h"
#include "platform/recording_platform.h"
#include "support/hdu_fixture.h"

namespace {

// 37 shares no factor with 1000, so 1000 different values from -300 to 699 come before a repeat; i
// = 30 gives 1110 % 1000 - 300 = -190.
double Wave(long long i) { return double((i * 37) % 1000) - 300; }

// The header's cards up to END and the data after it.
struct Split {
    explicit Split(const Bytes &file) {
        size_t at = 0;
        while (at + 80 <= file.size()) {
            std::string card(file.begin() + static_cast<long>(at),
                             file.begin() + static_cast<long>(at) + 80);
            at += 80;
            keys.push_back(card.substr(0, 8));
            if (card.compare(0, 4, "END ") == 0) break;
        }
        // Data starts at the next multiple of 2880: a header ending at 400 rounds up to 2880, one
        // ending at 2880 stays. The clamp below leaves data empty if the file stops sooner.
        at = (at + 2879) / 2880 * 2880;
        data.assign(file.begin() + static_cast<long>(std::min(at, file.size())), file.end());
    }
    bool Has(const std::string &key) const {
        std::string k = key;
        k.resize(8, ' ');
        for (const std::string &s : keys)
            if (s == k) return true;
        return false;
    }
    std::vector<std::string> keys;
    Bytes data;
};

}  // namespace

TEST(ImageCopy, SavingOneHduWritesThatImageAloneAsAPlainFile) {
    TempDir dir;
    const std::string mef = dir.File("mef.fits"), tiles = dir.File("tiles.fits.fz");
    const Bytes twin = MakeFits(16, {40, 30}, Wave, {RealCard("BZERO", 32768.0)});
    WriteBytes(mef,
               JoinHdus(
                   {EmptyPrimary({StringCard("TELESCOP", "T9")}),
                    ImageExtension(-32, {7, 5}, Wave, {StringCard("EXTNAME", "ERR")}),
                    ImageExtension(16, {40, 30}, Wave,
                                   {StringCard("EXTNAME", "SCI"), RealCard("BZERO", 32768.0),
                                    LogicalCard("INHERIT", true), StringCard("CHECKSUM", "x")})}));
    WriteBytes(dir.File("mef.fits.gz"), Gzip(ReadBytes(mef)));
    // USHORT_IMG stores values less a BZERO of 32768, so adding it here makes the raw integers
    // equal to those of twin. Tiles of 9 by 7 do not divide 40 by 30, which leaves partial tiles
    // at the edges.
    WriteCompressedImage(tiles, USHORT_IMG, {40, 30}, [](long long i) { return Wave(i) + 32768; },
                         {RICE_1, {9, 7}});
    struct Row {
        const char *name;
        std::string source;
        bool inherits;  // the primary's TELESCOP comes along
    };
    const Row rows[] = {{"an extension by name", mef + "[SCI]", true},
                        {"the same through gzip", dir.File("mef.fits.gz") + "[sci]", true},
                        {"a tile-compressed image", tiles + "[1]", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ScopedRecordingPlatform rec;
        // The rows share one output name, so from the second row on the save must replace an
        // existing file.
        std::string out = dir.File("saved.fits");
        FString *source = MakeFString(r.source.c_str()), *target = MakeFString(out.c_str());
        EXPECT_EQ(DeepCopyFITSfile(source, target), 1);
        KillFString(source);
        KillFString(target);
        EXPECT_TRUE(rec->Errors().empty()) << (rec->Errors().empty() ? "" : rec->Errors()[0]);
        Split saved(ReadBytes(out)), plain(twin);
        EXPECT_EQ(saved.keys.front(), "SIMPLE  ");
        // These belong to an extension or to the table that holds compressed tiles, or, like
        // CHECKSUM, describe the old HDU.
        for (const char *gone : {"XTENSION", "PCOUNT", "GCOUNT", "INHERIT", "CHECKSUM", "ZIMAGE",
                                 "ZCMPTYPE", "ZTILE1", "TFORM1"})
            EXPECT_FALSE(saved.Has(gone)) << gone;
        EXPECT_TRUE(saved.Has("BZERO"));
        EXPECT_EQ(saved.Has("TELESCOP"), r.inherits);
        EXPECT_EQ(saved.data, plain.data);  // raw values, padded alike
        EXPECT_EQ(FileSlotsInUse(), 0);
    }
}

TEST(ImageCopy, TheSourcesOwnFileIsNeverWrittenOver) {
    TempDir dir;
    const std::string mef = dir.File("mef.fits");
    const Bytes bytes = JoinHdus({EmptyPrimary(), ImageExtension(8, {4, 4}, Wave)});
    WriteBytes(mef, bytes);
    ScopedRecordingPlatform rec;
    FString *source = MakeFString((mef + "[1]").c_str()), *target = MakeFString(mef.c_str());
    EXPECT_EQ(DeepCopyFITSfile(source, target), 0);
    KillFString(source);
    KillFString(target);
    EXPECT_EQ(rec->Errors(),
              std::vector<std::string>{"SaveImageHdu: The output file is the input file itself"});
    EXPECT_EQ(ReadBytes(mef), bytes);
}
