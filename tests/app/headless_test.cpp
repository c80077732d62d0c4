/*
 * Runs the built viewer as a separate process and judges it by exit status, output text and the
 * files it leaves behind. Most tests build their inputs in a temporary directory, run one or more
 * command-line forms on them, and then check that a refused run left existing files unchanged and
 * made no new ones. The tables of cases pair arguments with expected messages, and SCOPED_TRACE
 * names the case that failed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fits_fixture.h"
#include "support/run_program.h"

TEST(Headless, HelpListsTheForms) {
    ProgramResult r = RunProgram(NEBULITE_EXE, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--save-fits OUT FILE"), std::string::npos);
    EXPECT_NE(RunProgram(NEBULITE_EXE, {"--no-such-form"}).status, 0);
}

// cfitsio is the tile worker's alone: its faults on corrupt tiles end that process, never the
// viewer's, and the libraries it brings would be loaded at every start.
TEST(Headless, OnlyTheTileWorkerLoadsCfitsio) {
    // The worker is looked for in the directory that holds the viewer's executable.
    const std::string worker = std::filesystem::path(NEBULITE_EXE).parent_path().string() +
                               "/nebulite-tiles";
    // Set in the test's own environment for the child processes to inherit. It has to be unset
    // after the two runs, or programs started later would list their libraries instead of running.
    setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);  // the dynamic loader lists them and stops
    ProgramResult viewer = RunProgram(NEBULITE_EXE, {});
    ProgramResult tiles = RunProgram(worker, {});
    unsetenv("LD_TRACE_LOADED_OBJECTS");
    // Finding libwcs proves that the listing was really produced; with empty output the check for
    // the absence of libcfitsio would pass for nothing.
    EXPECT_NE(viewer.out.find("libwcs"), std::string::npos) << viewer.out;
    EXPECT_EQ(viewer.out.find("libcfitsio"), std::string::npos) << viewer.out;
    EXPECT_NE(tiles.out.find("libcfitsio"), std::string::npos) << tiles.out;
}

TEST(Headless, SaveFitsCopiesAndReportsFailure) {
    TempDir dir;
    Bytes plain = MakeFits(16, {100, 50}, [](long long i) { return i; });
    // The input is gzipped but the result is compared with the plain bytes, so the copy must come
    // out decompressed.
    WriteBytes(dir.File("in.fiz"), Gzip(plain));
    ProgramResult ok = RunProgram(NEBULITE_EXE,
                                  {"--save-fits", dir.File("out.fit"), dir.File("in.fiz")});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ReadBytes(dir.File("out.fit")), plain);

    ProgramResult bad = RunProgram(NEBULITE_EXE,
                                   {"--save-fits", dir.File("x.fit"), dir.File("none.fit")});
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.err, "Nebulite Error: DeepCopyFITSfile: Error opening input file\n");
}

TEST(Headless, EveryFormRefusesWhatIsNoRegularFileAtOnce) {
    // A FIFO without a writer once made every form wait for ever; a directory gave an empty
    // listing with status 0; --save-fits of a device wrote until the disk was full.
    TempDir dir;
    // An assertion, because without the FIFO its rounds would only test a missing file.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder"));
    // Gives the refused --save-fits runs an existing file to damage; its three bytes are compared
    // after the loops.
    WriteText(dir.File("out.fit"), "old");
    // Each entry is a form with its own arguments but no input, which the loop appends last. Six
    // forms with three inputs make 18 runs.
    const std::vector<std::vector<std::string>> forms = {{"--export", dir.File("out.bmp")},
                                                         {"--info"},
                                                         {"--list"},
                                                         {"--readout", "1", "1"},
                                                         {"--save-fits", dir.File("out.fit")},
                                                         {"--print", dir.File("out.pdf")}};
    const struct {
        std::string file, message;
    } inputs[] = {
        {dir.File("fifo"), dir.File("fifo") + " is not a regular file"},
        {dir.File("folder"), dir.File("folder") + " is a directory"},
        {"/dev/zero", "/dev/zero is not a regular file"},
    };
    for (const auto &form : forms) {
        for (const auto &input : inputs) {
            SCOPED_TRACE(form[0] + " " + input.file);
            std::vector<std::string> args = form;
            args.push_back(input.file);
            ProgramResult r = RunProgram(NEBULITE_EXE, args);
            EXPECT_EQ(r.status, 1);
            // The leading colon and the closing newline pin the whole message, while the text
            // before it may differ between forms.
            EXPECT_NE(r.err.find(": " + input.message + "\n"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(ReadBytes(dir.File("out.fit")), Bytes({'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.pdf")));
}

TEST(Headless, APlaneTheImageLacksIsAnErrorAndALongNameIsTooLong) {
    // Both once exited 0 with the last plane; the long name printed the usage.
    TempDir dir;
    const std::string cube = dir.File("cube.fit"), flat = dir.File("flat.fit");
    WriteBytes(cube, MakeFits(16, {4, 4, 20}, [](long long i) { return i % 50; }));
    WriteBytes(flat, MakeFits(16, {4, 4}, [](long long i) { return i; }));
    // Plane 21 of 20 and plane 2 of 1 are the first numbers past the end. The long name has 5093
    // characters with its slash, above Linux's PATH_MAX of 4096, and is expected back uncut.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--export", dir.File("a.bmp"), cube, "--plane", "21"},
         "Nebulite: " + cube + " has 20 planes\n"},
        {{"--export", dir.File("a.bmp"), flat, "--plane", "2"},
         "Nebulite: " + flat + " has 1 planes\n"},
        {{"--readout", "1", "1", cube, "--plane", "21"}, "Nebulite: " + cube + " has 20 planes\n"},
        {{"--print", dir.File("a.pdf"), cube, "--plane", "21"},
         "Nebulite: " + cube + " has 20 planes\n"},
        {{"--readout", "1", "1", "/" + std::string(5092, 'x')},
         "Nebulite: File name too long: /" + std::string(5092, 'x') + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        ProgramResult r = RunProgram(NEBULITE_EXE, c.args);
        EXPECT_EQ(r.status, 1);
        // The whole error output is compared, so an additional line such as a usage text fails
        // too.
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));
    // Plane 20 is the last one and must still work, which shows that the limit is inclusive. This
    // run comes after the checks for a.bmp because it writes that file itself.
    EXPECT_EQ(
        RunProgram(NEBULITE_EXE, {"--export", dir.File("a.bmp"), cube, "--plane", "20"}).status, 0);
}

TEST(Headless, NoFormWritesOverTheFileItsImageReads) {
    // A name that picks an HDU names its file by the path before the brackets: the guard
    // once compared the whole name and wrote the picture over the image.
    TempDir dir;
    const std::string image = dir.File("in.fit");
    WriteBytes(image, MakeFits(16, {30, 20}, [](long long i) { return i % 9; }));
    const Bytes before = ReadBytes(image);
    const std::string hdu = image + "[0]";
    // Three cases name the image with an HDU suffix on the input side; the other spells the output
    // path with an extra "/./". In each, the two names differ as text but lead to the same file.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--export", image, hdu},
                                                 {"--print", image, hdu},
                                                 {"--export", dir.path() + "/./in.fit", image},
                                                 {"--save-fits", image, hdu}}) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        ProgramResult r = RunProgram(NEBULITE_EXE, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("itself"), std::string::npos) << r.err;
        // Compared after each run, so that the trace names the form that changed the image.
        EXPECT_EQ(ReadBytes(image), before);
    }
}
